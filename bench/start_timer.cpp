// Time from exec to the program's window being mapped, as the X server reports it.
//   bench_start_timer RUNS TITLE PROGRAM [ARGUMENTS...]
// Each run: read the clock, posix_spawn the program, wait for the MapNotify of a top-level
// window whose WM_NAME contains TITLE, print the time in milliseconds, kill the program.

#include "bench_common.h"

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

// Measures launches strictly one after another over a single X connection. The root window's map
// events are selected once, before the first launch, and each launch then blocks on that event
// stream until windowName finds the wanted title. The clock is shared with the other benchmarks
// through bench::monotonicNs. Between launches the program is killed and reaped and the event
// queue emptied, so that one run's windows cannot end the next run's wait.
extern char** environ;

namespace {

std::string windowName(xcb_connection_t* connection, xcb_window_t window) {
    // The length counts four-byte units, so 256 reads at most 1024 bytes of the name.
    auto* reply = xcb_get_property_reply(connection,
                                         xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME,
                                                          XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                         nullptr);
    // No reply comes when the window is already gone; the empty name then matches no non-empty
    // title and the wait goes on.
    if (!reply)
        return {};
    // The property value has no terminating NUL, so its length must be passed.
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_start_timer RUNS TITLE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const char* title = argv[2];
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_start_timer: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // SubstructureNotify on the root reports its direct children only, so widgets mapped inside a
    // window raise no event here.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    for (int run = 0; run < runs; ++run) {
        const std::int64_t started = bench::monotonicNs();
        pid_t pid;
        // argv + 3 is already null-terminated, since argv[argc] is null. posix_spawn does not
        // search PATH, so PROGRAM must be a path.
        if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
            std::fprintf(stderr, "bench_start_timer: cannot start %s\n", argv[3]);
            return 2;
        }
        std::int64_t mapped = -1;
        while (mapped < 0) {
            xcb_generic_event_t* event = xcb_wait_for_event(connection);
            // Null means that the connection broke, so no further event can come.
            if (!event)
                return 2;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // Read before windowName, whose round trip to the server would otherwise be
                // counted in the result.
                const std::int64_t now = bench::monotonicNs();
                if (windowName(connection, map->window).find(title) != std::string::npos)
                    mapped = now;
            }
            std::free(event);
        }
        std::printf("%.2f\n", static_cast<double>(mapped - started) / 1e6);
        std::fflush(stdout);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // The pause lets events still under way from the killed program arrive, so that the loop
        // below discards them too.
        bench::sleepMs(300);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }
    return 0;
}
