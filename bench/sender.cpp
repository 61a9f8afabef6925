// Presses a key through XTEST on one X connection and measures how long each press takes to
// become a running compiler: the stand-in compiler records each start in CALLS.
//   bench_sender CALLS COUNT PAUSE_MS [KEY]
//   bench_sender --pair CALLS_A KEY_A CALLS_B KEY_B COUNT PAUSE_MS
// For each press: read the clock, send the press and the release, wait until CALLS gets its
// next record, print the press-to-start time in microseconds (or "lost" after 2 s), pause.
// With --pair each line is a press of KEY_A and one of KEY_B, a pause apart, the one first and
// then the other in turn: "A_US B_US", or "lost". Two programs measured press by press side
// by side meet the machine's busy moments alike, which rounds of a hundred presses do not.
// Meanwhile a small window of its own holds the keyboard focus, as the user's editor would.

#include "bench_common.h"
#include "grab_key.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Follows the stand-in's calls folder: each start leaves one file named "<start ns>-<pid>".
// Returns the start time of the next start not yet seen, or -1 if there is none yet.
class StartFollower {
public:
    explicit StartFollower(const char* folder)
        : folder_(folder) {}

    std::int64_t nextStart() {
        if (pending_.empty()) {
            DIR* dir = opendir(folder_);
            if (!dir)
                return -1;
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.empty() || name[0] < '0' || name[0] > '9' ||
                    name.find(".tmp") != std::string::npos || !seen_.insert(name).second)
                    continue;
                pending_.insert(std::strtoll(name.c_str(), nullptr, 10));
            }
            closedir(dir);
        }
        if (pending_.empty())
            return -1;
        const std::int64_t start = *pending_.begin();
        pending_.erase(pending_.begin());
        return start;
    }

private:
    const char* folder_;
    std::set<std::string> seen_;
    std::set<std::int64_t> pending_;
};

// As when the user types in an editor: the keyboard focus is on a window of another program
// (this one's), not on the launcher's. Without a window manager the X server's focus follows
// the pointer, which starts in the middle of the screen, over a launcher window placed there,
// and every grabbed press would then send that window focus events to handle.
void takeFocus(xcb_connection_t* connection, const xcb_screen_t* screen) {
    const xcb_window_t editor = xcb_generate_id(connection);
    const uint32_t values[] = {1}; // override-redirect: placed where asked, never managed
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, editor, screen->root, 0,
                      static_cast<int16_t>(screen->height_in_pixels - 16), 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(connection, editor);
    for (int tries = 0; tries < 200; ++tries) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, editor), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable)
            break;
        bench::sleepMs(5);
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, editor, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

int functionKeyNumber(const char* name) {
    return name[0] == 'F' ? std::atoi(name + 1) : 0;
}

// One key with the record of the program that holds it.
struct PressedKey {
    xcb_keycode_t code = 0;
    StartFollower log;
};

// Press to start in microseconds, or -1 when no start came within 2 s.
double pressOnce(xcb_connection_t* connection, xcb_window_t root, PressedKey& key) {
    const std::int64_t pressed = bench::monotonicNs();
    xcb_test_fake_input(connection, XCB_KEY_PRESS, key.code, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_KEY_RELEASE, key.code, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_flush(connection);
    std::int64_t started = -1;
    while ((started = key.log.nextStart()) < 0 && bench::monotonicNs() - pressed < 2000000000LL)
        bench::sleepMs(0.05);
    return started < 0 ? -1 : static_cast<double>(started - pressed) / 1000.0;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool paired = argc > 1 && std::strcmp(argv[1], "--pair") == 0;
    if (paired ? argc < 8 : argc < 4) {
        std::fprintf(stderr, "usage: bench_sender CALLS COUNT PAUSE_MS [KEY]\n"
                             "       bench_sender --pair CALLS_A KEY_A CALLS_B KEY_B COUNT "
                             "PAUSE_MS\n");
        return 2;
    }
    char** numbers = paired ? argv + 6 : argv + 2;
    const int count = std::atoi(numbers[0]);
    const double pauseMs = std::atof(numbers[1]);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_sender: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::vector<std::pair<const char*, int>> wanted;
    if (paired)
        wanted = {{argv[2], functionKeyNumber(argv[3])}, {argv[4], functionKeyNumber(argv[5])}};
    else
        wanted = {{argv[1], argc > 4 ? functionKeyNumber(argv[4]) : 5}};
    std::vector<PressedKey> keys;
    for (const auto& [calls, number] : wanted) {
        keys.push_back({bench::functionKeyCode(connection, number), StartFollower(calls)});
        if (keys.back().code == 0) {
            std::fprintf(stderr, "bench_sender: no keycode for F%d\n", number);
            return 2;
        }
        while (keys.back().log.nextStart() >= 0) {
        } // starts from before this run do not count
    }

    takeFocus(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data);

    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(0.0, pauseMs / 2);
    for (int i = 0; i < count; ++i) {
        std::vector<double> times(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // In a pair, the first and the second press change places each time.
            const std::size_t which = (k + static_cast<std::size_t>(i)) % keys.size();
            times[which] = pressOnce(connection, root, keys[which]);
            bench::sleepMs(pauseMs + jitter(random));
        }
        if (std::any_of(times.begin(), times.end(), [](double time) { return time < 0; })) {
            std::printf("lost\n");
        } else {
            for (std::size_t k = 0; k < times.size(); ++k)
                std::printf(k == 0 ? "%.1f" : " %.1f", times[k]);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    xcb_disconnect(connection);
    return 0;
}
