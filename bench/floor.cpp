// The least a hotkey launcher can cost: grabs F5 on the root window (in every CapsLock and
// NumLock state) and on each press posix_spawns the program given, with its arguments, and
// does nothing else.
//   bench_floor PROGRAM [ARGUMENTS...]

#include "grab_f5.h"

#include <xcb/xcb.h>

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
    if (!bench::grabF5(connection)) {
        std::fprintf(stderr, "bench_floor: F5 is not on the keyboard or held by another client\n");
        return 1;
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
