#include "window_frame.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include <windows.h>

#include <dwmapi.h>

// The frame as the system has drawn it around the window once it is on the screen: the
// visible frame that the desktop window manager reports (on Windows 10 and later without the
// invisible borders that the window rectangle counts), else the window rectangle (wine 8
// reports no visible frame). The toolkit's frame before that is worked out from the window's
// style and the system's metrics less the invisible borders of a resizable window, which a
// window of fixed size need not have: under wine, which has none, a window centred by it sat
// 2 pixels low.
struct WindowFrame::Native : QAbstractNativeEventFilter {
    WindowFrame* owner = nullptr;
    QWidget* widget = nullptr;

    HWND handle() const { return reinterpret_cast<HWND>(widget->internalWinId()); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG")
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        // Shown: the frame is drawn now.
        if (msg->message == WM_WINDOWPOSCHANGED && msg->hwnd && msg->hwnd == handle() &&
            (reinterpret_cast<const WINDOWPOS*>(msg->lParam)->flags & SWP_SHOWWINDOW))
            QMetaObject::invokeMethod(owner, &WindowFrame::changed, Qt::QueuedConnection);
        return false;
    }
};

WindowFrame::WindowFrame(QWidget* window)
    : QObject(window)
    , native_(std::make_unique<Native>()) {
    native_->owner = this;
    native_->widget = window;
    if (qGuiApp)
        qGuiApp->installNativeEventFilter(native_.get());
}

WindowFrame::~WindowFrame() {
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(native_.get());
}

void WindowFrame::request() {}

std::optional<QMargins> WindowFrame::current() const {
    const HWND handle = native_->handle();
    // Not shown yet: the system has not drawn the frame, and may still report a guess.
    if (!handle || !IsWindowVisible(handle))
        return std::nullopt;
    RECT frame;
    if (FAILED(DwmGetWindowAttribute(handle, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)) ||
        IsRectEmpty(&frame)) {
        if (!GetWindowRect(handle, &frame))
            return std::nullopt;
    }
    RECT client;
    POINT origin{0, 0};
    if (!GetClientRect(handle, &client) || !ClientToScreen(handle, &origin))
        return std::nullopt;
    // In the screen's pixels; the window's geometry is in the toolkit's, which differ where
    // the toolkit scales.
    const qreal ratio = native_->widget->devicePixelRatioF();
    const auto scaled = [ratio](LONG pixels) { return qRound(qreal(pixels) / ratio); };
    return QMargins(scaled(origin.x - frame.left), scaled(origin.y - frame.top),
                    scaled(frame.right - (origin.x + client.right)),
                    scaled(frame.bottom - (origin.y + client.bottom)));
}
