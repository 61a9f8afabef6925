#pragma once

// The benchmark's function keys: their keycodes, and the floors' one key (F5 unless told
// another) grabbed on the root window with and without CapsLock and NumLock.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>

namespace bench {

// The keycode of function key `number`, or 0.
inline xcb_keycode_t functionKeyCode(xcb_connection_t* connection, int number) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes =
        xcb_key_symbols_get_keycode(symbols, 0xffbe + static_cast<xcb_keysym_t>(number - 1));
    const xcb_keycode_t key = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return key;
}

// False when the key is not on the keyboard or another client holds it.
inline bool grabFunctionKey(xcb_connection_t* connection, int number = 5) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_keycode_t key = functionKeyCode(connection, number);
    if (key == 0)
        return false;
    // NumLock is Mod2 on the X servers this runs on.
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (const std::uint16_t lock : locks) {
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, lock, key, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::free(error);
            return false;
        }
    }
    return true;
}

} // namespace bench
