// The least a hotkey launcher can cost: grabs F5 on the root window (in every CapsLock and
// NumLock state) and on each press starts the program given, with its arguments, with what
// the launcher promises its compiler (bench::LauncherSpawn: a session of its own, default
// signals, output into a pipe that is read to its end) and the same environment (the
// launcher's own plus `blitzpath`, made once here), and does nothing else. With --key it holds
// another function key (F8: beside a launcher that holds F5 to F7, pressed in turn with it).
//   bench_floor [--key FN] PROGRAM [ARGUMENTS...]

#include "grab_key.h"
#include "launcher_spawn.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The folder above the program's folder, as the launcher passes it.
std::string blitzpathOf(const std::string& program) {
    std::string folder = program.substr(0, program.rfind('/'));
    return "blitzpath=" + folder.substr(0, folder.rfind('/'));
}

} // namespace

int main(int argc, char* argv[]) {
    int functionKey = 5;
    if (argc > 2 && std::string(argv[1]) == "--key" && argv[2][0] == 'F') {
        functionKey = std::atoi(argv[2] + 1);
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_floor [--key FN] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    struct sigaction reap {};
    reap.sa_handler = SIG_IGN;
    reap.sa_flags = SA_NOCLDWAIT;
    sigaction(SIGCHLD, &reap, nullptr);

    std::string blitzpath = blitzpathOf(argv[1]);
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    environment.push_back(blitzpath.data());
    environment.push_back(nullptr);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_floor: cannot open the display\n");
        return 2;
    }
    if (!bench::grabFunctionKey(connection, functionKey)) {
        std::fprintf(stderr, "bench_floor: F%d is not on the keyboard or held by another client\n",
                     functionKey);
        return 1;
    }

    bench::LauncherSpawn spawn;
    std::vector<pollfd> watched{{xcb_get_file_descriptor(connection), POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const int output = spawn.start(argv + 1, environment.data());
                if (output >= 0)
                    watched.push_back({output, POLLIN, 0});
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            return 0;
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;
        // The outputs, read to their end as the launcher reads them.
        watched.erase(std::remove_if(watched.begin() + 1, watched.end(),
                                     [](const pollfd& output) {
                                         if (output.revents == 0 || !bench::drainOutput(output.fd))
                                             return false;
                                         close(output.fd);
                                         return true;
                                     }),
                      watched.end());
    }
}
