#include "window_frame.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>

#include "x11_atom.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {} // namespace

// Reads the extents from the X server (not from the window manager, so it never waits on a
// busy manager) and hears of each new value as a PropertyNotify, which the toolkit already
// asks for on its top-level windows.
struct WindowFrame::Native : QAbstractNativeEventFilter {
    WindowFrame* owner = nullptr;
    QWidget* widget = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window == window && notify->atom == frameExtents)
            // After the toolkit has seen the event too.
            QMetaObject::invokeMethod(owner, &WindowFrame::changed, Qt::QueuedConnection);
        return false;
    }
};

WindowFrame::WindowFrame(QWidget* window)
    : QObject(window) {
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return; // another platform plugin (Wayland, offscreen): nothing published
    native_ = std::make_unique<Native>();
    native_->owner = this;
    native_->widget = window;
    native_->connection = x11->connection();
    native_->window = static_cast<xcb_window_t>(window->winId());
    native_->frameExtents = internAtom(native_->connection, "_NET_FRAME_EXTENTS");
    qGuiApp->installNativeEventFilter(native_.get());
}

WindowFrame::~WindowFrame() {
    if (native_ && qGuiApp)
        qGuiApp->removeNativeEventFilter(native_.get());
}

void WindowFrame::request() {
    if (!native_)
        return;
    xcb_connection_t* connection = native_->connection;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, native_->window), nullptr);
    if (!tree)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = native_->window;
    message.type = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    std::free(tree);
}

std::optional<QMargins> WindowFrame::current() const {
    if (!native_)
        return std::nullopt;
    xcb_connection_t* connection = native_->connection;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, native_->window,
                                                native_->frameExtents, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr);
    std::optional<QMargins> extents;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        // left, right, top, bottom, in the server's pixels; the window's geometry is in the
        // toolkit's, which differ where the toolkit scales (QT_SCALE_FACTOR, Xft.dpi).
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        const qreal ratio = native_->widget->devicePixelRatioF();
        const auto scaled = [ratio](uint32_t pixels) { return qRound(qreal(pixels) / ratio); };
        extents = QMargins(scaled(value[0]), scaled(value[2]), scaled(value[1]), scaled(value[3]));
    }
    std::free(reply);
    return extents;
}
