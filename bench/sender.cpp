// Presses a key through XTEST on one X connection and measures how long each press takes to
// become a running compiler: the stand-in compiler appends its start time to LOG.
//   bench_sender LOG COUNT PAUSE_MS [KEY]
// For each press: read the clock, send the press and the release, wait until LOG gets its
// next line, print the press-to-start time in microseconds (or "lost" after 2 s), pause.

#include "bench_common.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Reads what was appended to the log since last time; returns the first field of the next
// complete line, or -1 if there is none yet.
class LogFollower {
public:
    explicit LogFollower(const char* path)
        : path_(path) {}

    std::int64_t nextStart() {
        if (fd_ < 0)
            fd_ = open(path_, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return -1;
        char buffer[4096];
        ssize_t length;
        while ((length = read(fd_, buffer, sizeof buffer)) > 0)
            pending_.append(buffer, static_cast<std::size_t>(length));
        const std::size_t end = pending_.find('\n');
        if (end == std::string::npos)
            return -1;
        const std::int64_t start = std::strtoll(pending_.c_str(), nullptr, 10);
        pending_.erase(0, end + 1);
        return start;
    }

private:
    const char* path_;
    int fd_ = -1;
    std::string pending_;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_sender LOG COUNT PAUSE_MS [KEY]\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const double pauseMs = std::atof(argv[3]);
    const int functionKey = argc > 4 && argv[4][0] == 'F' ? std::atoi(argv[4] + 1) : 5;

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_sender: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes =
        xcb_key_symbols_get_keycode(symbols, 0xffbe + static_cast<xcb_keysym_t>(functionKey - 1));
    if (!codes || !codes[0]) {
        std::fprintf(stderr, "bench_sender: no keycode for F%d\n", functionKey);
        return 2;
    }
    const xcb_keycode_t key = codes[0];
    std::free(codes);

    LogFollower log(argv[1]);
    while (log.nextStart() >= 0) {
    } // starts from before this run do not count

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(0.0, pauseMs / 2);
    for (int i = 0; i < count; ++i) {
        const std::int64_t pressed = bench::monotonicNs();
        xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(connection);
        std::int64_t started = -1;
        while ((started = log.nextStart()) < 0 && bench::monotonicNs() - pressed < 2000000000LL)
            bench::sleepMs(0.05);
        if (started < 0)
            std::printf("lost\n");
        else
            std::printf("%.1f\n", static_cast<double>(started - pressed) / 1000.0);
        std::fflush(stdout);
        bench::sleepMs(pauseMs + jitter(random));
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return 0;
}
