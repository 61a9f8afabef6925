// Another X client for the fault tests: tries to grab each named function key on the root
// window, without modifiers and with every combination of CapsLock and NumLock, the way a
// hotkey program does, then lets go again.
//   grab_keys F5 F6 F7
// Prints "F5 free" or "F5 held" per key. Exit status: 0 all free, 1 all held, 3 some of each,
// 2 no display or an unknown key.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// F1 to F12 have consecutive keysyms, so main adds the key's number less one: F5 is 0xffbe + 4 =
// 0xffc2.
constexpr xcb_keysym_t keysymF1 = 0xffbe;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// A keysym can sit on several keycodes, or on none, which gives an empty result. The library
// returns an allocated list ended by XCB_NO_SYMBOL, or null; the loop and free both accept null,
// and the list is freed here once copied.
std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> result;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code)
        result.push_back(*code);
    std::free(codes);
    return result;
}

// NumLock has no fixed modifier bit, so it is looked up in the server's modifier table: eight rows
// of keycodes_per_modifier entries each. With 4 entries per row, a NumLock keycode at index 17 is
// in row 4 and gives 1 << 4 = 0x10. The result is 0 when there is no reply or NumLock is on no
// modifier.
uint16_t numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
    const std::vector<xcb_keycode_t> numLock = keycodesOf(symbols, keysymNumLock);
    auto* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply)
        return 0;
    uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < reply->keycodes_per_modifier; ++i)
            for (const xcb_keycode_t code : numLock)
                if (codes[modifier * reply->keycodes_per_modifier + i] == code)
                    mask = static_cast<uint16_t>(mask | (1u << modifier));
    std::free(reply);
    return mask;
}

} // namespace

int main(int argc, char* argv[]) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the failure has to be asked for.
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "grab_keys: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    const uint16_t numLock = numLockMask(connection, symbols);
    // A grab matches only the exact modifier state it names, so a key has to be tried under each
    // lock state separately.
    const uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, numLock,
                              static_cast<uint16_t>(numLock | XCB_MOD_MASK_LOCK)};

    int free = 0;
    int held = 0;
    for (int i = 1; i < argc; ++i) {
        const int number = argv[i][0] == 'F' ? std::atoi(argv[i] + 1) : 0;
        const std::vector<xcb_keycode_t> codes =
            number >= 1 && number <= 12
                ? keycodesOf(symbols, keysymF1 + static_cast<xcb_keysym_t>(number - 1))
                : std::vector<xcb_keycode_t>{};
        // A name outside F1 to F12 ends here, and so does a key the current keymap puts on no
        // keycode. Lines already printed for earlier keys stay.
        if (codes.empty()) {
            std::fprintf(stderr, "grab_keys: unknown key %s\n", argv[i]);
            return 2;
        }
        bool taken = false;
        for (const xcb_keycode_t code : codes) {
            for (const uint16_t lock : locks) {
                if (lock == numLock && numLock == 0)
                    continue;
                // The checked form waits for the server's answer: null means the grab was granted,
                // an error that it was refused, as when another client has the same key and
                // modifiers. The error is the caller's to free.
                xcb_generic_error_t* error = xcb_request_check(
                    connection, xcb_grab_key_checked(connection, 0, root, lock, code,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                if (error) {
                    taken = true;
                    std::free(error);
                } else {
                    xcb_ungrab_key(connection, code, root, lock);
                }
            }
        }
        // One refused combination is enough to call the key held, even if the others were granted.
        std::printf("%s %s\n", argv[i], taken ? "held" : "free");
        (taken ? held : free) += 1;
    }
    xcb_flush(connection);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    // F5 held and F6 free gives 3. Without any key named both counts stay 0 and the status is 0.
    return held == 0 ? 0 : free == 0 ? 1 : 3;
}
