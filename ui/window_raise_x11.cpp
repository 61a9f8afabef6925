#include "window_raise.h"

#include <QGuiApplication>
#include <QWidget>

#include "x11_atom.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Whether the window manager names this atom among those it supports (_NET_SUPPORTED).
bool managerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE)
        return false;
    bool found = false;
    uint32_t offset = 0;
    for (;;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, offset, 1024), nullptr);
        if (!reply)
            return found;
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == atom;
        const bool more = reply->bytes_after > 0 && count > 0;
        offset += static_cast<uint32_t>(count);
        std::free(reply);
        if (found || !more)
            return found;
    }
}

// Asks the window manager to put the window above every other, as a pager or the user would
// (source 2): an EWMH manager ignores or undoes a program's own raise of a window that does
// not have the focus, but follows this, and it moves no focus. False where the manager does
// not take the request.
bool restackAboveThroughManager(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return false;
    const xcb_window_t root = tree->root;
    std::free(tree);
    const xcb_atom_t restack = internAtom(connection, "_NET_RESTACK_WINDOW");
    if (!managerSupports(connection, root, restack))
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = restack;
    message.data.data32[0] = 2;                    // from a pager: the user's own wish
    message.data.data32[1] = XCB_WINDOW_NONE;      // above all, not one sibling
    message.data.data32[2] = XCB_STACK_MODE_ABOVE; // detail
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

} // namespace

void showAboveFocusedWindow(QWidget* window, KeyboardFocus focus) {
    if (!window->isVisible()) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, focus == KeyboardFocus::StaysWhereItIs);
        window->show();
    }
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Another platform plugin (Wayland, offscreen), or a manager without the request: the
    // toolkit's raise, which the window manager or compositor may refuse.
    if (!connection ||
        !restackAboveThroughManager(connection, static_cast<xcb_window_t>(window->winId())))
        window->raise();
}
