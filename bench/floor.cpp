// The least a hotkey launcher can cost: grabs F5 on the root window (in every CapsLock and
// NumLock state) and on each press posix_spawns the program given, with its arguments, and
// does nothing else.
//   bench_floor PROGRAM [ARGUMENTS...]

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>

extern char** environ;

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_floor PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    struct sigaction reap {};
    reap.sa_handler = SIG_IGN;
    reap.sa_flags = SA_NOCLDWAIT;
    sigaction(SIGCHLD, &reap, nullptr);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_floor: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc2); // F5
    if (!codes || !codes[0])
        return 2;
    const xcb_keycode_t key = codes[0];
    std::free(codes);
    // NumLock is Mod2 on the X servers this runs on.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (const std::uint16_t lock : locks) {
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, lock, key, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::fprintf(stderr, "bench_floor: F5 is held by another client\n");
            return 1;
        }
    }

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            pid_t pid;
            posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ);
        }
        std::free(event);
    }
    return 0;
}
