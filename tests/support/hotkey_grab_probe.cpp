// Another X client for the hotkey tests, in plain xcb:
//   hotkey_grab_probe check F5 F6 ...   tries to grab each key; prints "F5 FREE" or "F5 BUSY"
//                                       and lets go again
//   hotkey_grab_probe hold F6           grabs the key, prints "HOLDING F6" (or "F6 BUSY" and
//                                       fails), then "PRESS F6" on each press until killed
//   hotkey_grab_probe locks             prints the lock modifiers that are on: "locks caps num"
//   hotkey_grab_probe move F5           moves the key to another keycode (a MappingNotify for
//                                       every client), prints "MOVED F5 <old> <new>"
//   hotkey_grab_probe move-numlock      moves NumLock to a free modifier, prints
//                                       "MOVED NumLock Mod2 Mod3"
// Keys are grabbed on the root of the screen that DISPLAY names, with every combination of
// CapsLock, NumLock and ScrollLock, as a hotkey program would.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymScrollLock = 0xff14;

xcb_connection_t* connection = nullptr;
xcb_window_t root = XCB_NONE;
xcb_key_symbols_t* symbols = nullptr;

xcb_keysym_t keysymOf(const char* name) {
    if (name[0] == 'F')
        return 0xffbe + static_cast<xcb_keysym_t>(std::atoi(name + 1) - 1);
    std::fprintf(stderr, "unknown key %s\n", name);
    std::exit(2);
}

std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> result;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t* code = codes; code && *code; ++code)
        result.push_back(*code);
    std::free(codes);
    return result;
}

uint16_t modifierMaskOf(xcb_keysym_t keysym) {
    const std::vector<xcb_keycode_t> wanted = keycodesOf(keysym);
    auto* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < reply->keycodes_per_modifier; ++i)
            for (const xcb_keycode_t code : wanted)
                if (code && codes[modifier * reply->keycodes_per_modifier + i] == code)
                    mask = static_cast<uint16_t>(mask | (1u << modifier));
    std::free(reply);
    return mask;
}

std::vector<uint16_t> lockCombinations() {
    const uint16_t num = modifierMaskOf(keysymNumLock);
    const uint16_t scroll = modifierMaskOf(keysymScrollLock);
    std::vector<uint16_t> result;
    for (const uint16_t caps : {uint16_t{0}, uint16_t{XCB_MOD_MASK_LOCK}})
        for (const uint16_t n : {uint16_t{0}, num})
            for (const uint16_t s : {uint16_t{0}, scroll})
                result.push_back(static_cast<uint16_t>(caps | n | s));
    return result;
}

// True when every combination could be grabbed; with `keep` false they are let go again.
bool grabKey(const char* name, bool keep) {
    const std::vector<uint16_t> combinations = lockCombinations();
    const std::vector<xcb_keycode_t> codes = keycodesOf(keysymOf(name));
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t code : codes)
        for (const uint16_t modifiers : combinations)
            cookies.push_back(xcb_grab_key_checked(connection, 0, root, modifiers, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool all = !codes.empty();
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            all = false;
            std::free(error);
        }
    }
    if (!keep || !all)
        for (const xcb_keycode_t code : codes)
            for (const uint16_t modifiers : combinations)
                xcb_ungrab_key(connection, code, root, modifiers);
    xcb_flush(connection);
    return all;
}

int check(int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::printf("%s %s\n", names[i], grabKey(names[i], false) ? "FREE" : "BUSY");
    return 0;
}

int hold(const char* name) {
    if (!grabKey(name, true)) {
        std::printf("%s BUSY\n", name);
        return 1;
    }
    std::printf("HOLDING %s\n", name);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            std::printf("PRESS %s\n", name);
            std::fflush(stdout);
        }
        std::free(event);
    }
    return 0;
}

int locks() {
    auto* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    const uint16_t state = reply ? reply->mask : 0;
    std::free(reply);
    std::string text = "locks";
    if (state & XCB_MOD_MASK_LOCK)
        text += " caps";
    if (state & modifierMaskOf(keysymNumLock))
        text += " num";
    std::printf("%s\n", text.c_str());
    return 0;
}

// Gives the key's keysym to a keycode that has none, and takes it from its old keycode.
int move(const char* name) {
    const xcb_keysym_t keysym = keysymOf(name);
    const std::vector<xcb_keycode_t> old = keycodesOf(keysym);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)),
        nullptr);
    const int perCode = reply->keysyms_per_keycode;
    xcb_keysym_t* table = xcb_get_keyboard_mapping_keysyms(reply);
    int target = -1;
    for (int code = count - 1; code >= 0 && target < 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && table[code * perCode + i] == 0;
        if (empty)
            target = code;
    }
    if (old.empty() || target < 0) {
        std::printf("CANNOT MOVE %s\n", name);
        return 1;
    }
    for (const xcb_keycode_t code : old)
        for (int i = 0; i < perCode; ++i)
            if (table[(code - first) * perCode + i] == keysym)
                table[(code - first) * perCode + i] = 0;
    table[target * perCode] = keysym;
    xcb_void_cookie_t cookie = xcb_change_keyboard_mapping_checked(
        connection, static_cast<uint8_t>(count), setup->min_keycode, static_cast<uint8_t>(perCode),
        table);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::printf("CANNOT MOVE %s (X error %d)\n", name, error->error_code);
        return 1;
    }
    std::printf("MOVED %s %d %d\n", name, old.front(), target + first);
    std::free(reply);
    return 0;
}

// Moves NumLock to another modifier, as a new keyboard layout may: the first that holds no key,
// or else the first with room beside its keys (newer layouts fill every modifier: Debian 13's
// puts ISO_Level5_Shift on Mod3).
int moveNumLock() {
    const std::vector<xcb_keycode_t> numLock = keycodesOf(keysymNumLock);
    auto* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    const int perModifier = reply->keycodes_per_modifier;
    std::vector<xcb_keycode_t> map(xcb_get_modifier_mapping_keycodes(reply),
                                   xcb_get_modifier_mapping_keycodes(reply) + 8 * perModifier);
    std::free(reply);
    int from = -1;
    int empty = -1;
    int roomy = -1;
    int freeSlot = -1;
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 to Mod5
        int used = 0;
        int firstFree = -1;
        bool holdsNumLock = false;
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = map[static_cast<size_t>(modifier * perModifier + i)];
            if (code)
                ++used;
            else if (firstFree < 0)
                firstFree = i;
            for (const xcb_keycode_t wanted : numLock)
                holdsNumLock = holdsNumLock || (code && code == wanted);
        }
        if (holdsNumLock) {
            from = modifier;
            continue;
        }
        if (used == 0 && empty < 0)
            empty = modifier;
        if (firstFree >= 0 && roomy < 0) {
            roomy = modifier;
            freeSlot = firstFree;
        }
    }
    const int to = empty >= 0 ? empty : roomy;
    if (from < 0 || to < 0 || numLock.empty()) {
        std::printf("CANNOT MOVE NumLock\n");
        return 1;
    }
    for (int i = 0; i < perModifier; ++i)
        map[static_cast<size_t>(from * perModifier + i)] = 0;
    map[static_cast<size_t>(to * perModifier + (empty >= 0 ? 0 : freeSlot))] = numLock.front();
    auto* answer = xcb_set_modifier_mapping_reply(
        connection,
        xcb_set_modifier_mapping(connection, static_cast<uint8_t>(perModifier), map.data()),
        nullptr);
    const bool done = answer && answer->status == XCB_MAPPING_STATUS_SUCCESS;
    std::free(answer);
    std::printf(done ? "MOVED NumLock Mod%d Mod%d\n" : "CANNOT MOVE NumLock Mod%d Mod%d\n",
                from - 2, to - 2);
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s check KEY... | hold KEY | locks | move KEY | move-numlock\n",
                     argv[0]);
        return 2;
    }
    int screen = 0;
    connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    // The root of the screen that DISPLAY names (":1.1" is screen 1).
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screen > 0 && roots.rem > 1; --screen)
        xcb_screen_next(&roots);
    root = roots.data->root;
    symbols = xcb_key_symbols_alloc(connection);
    const std::string command = argv[1];
    int result = 2;
    if (command == "check")
        result = check(argc - 2, argv + 2);
    else if (command == "hold" && argc == 3)
        result = hold(argv[2]);
    else if (command == "locks")
        result = locks();
    else if (command == "move" && argc == 3)
        result = move(argv[2]);
    else if (command == "move-numlock")
        result = moveNumLock();
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return result;
}
