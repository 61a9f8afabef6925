#include "window_raise.h"

#include <QTimer>
#include <QWidget>

#include <windows.h>

namespace {

bool underWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

HWND handleOf(QWidget* window) {
    return reinterpret_cast<HWND>(window->winId()); // makes the native window if need be
}

void setNoActivate(HWND handle, bool on) {
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    SetWindowLongPtrW(handle, GWL_EXSTYLE,
                      on ? style | WS_EX_NOACTIVATE : style & ~LONG_PTR(WS_EX_NOACTIVATE));
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// How long a window manager may take to manage a new window under wine.
constexpr int windowManagerWaitMs = 2000;

} // namespace

void showWithoutTakingKeyboard(QWidget* window) {
    if (window->isVisible())
        return;
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Under wine the X window manager gives a new window the focus unless the window says it
    // takes none; it says so until the window manager has placed it, and then takes the
    // focus again when the user clicks it.
    if (underWine()) {
        setNoActivate(handleOf(window), true);
        QTimer::singleShot(windowManagerWaitMs, window,
                           [window] { setNoActivate(handleOf(window), false); });
    }
    window->show();
}

void showAboveFocusedWindow(QWidget* window, KeyboardFocus focus) {
    const bool keepKeyboard = focus == KeyboardFocus::StaysWhereItIs;
    if (!window->isVisible()) {
        if (keepKeyboard) {
            showWithoutTakingKeyboard(window);
        } else {
            window->setAttribute(Qt::WA_ShowWithoutActivating, false);
            window->show();
        }
    }
    const HWND handle = handleOf(window);
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
    if (keepKeyboard)
        flags |= SWP_NOACTIVATE;
    // Windows keeps a program that does not have the focus from putting its windows in front
    // of the one that has it, but not from making a window topmost: topmost for a moment, it
    // stays above the others once it is an ordinary window again. (wine leaves an owned
    // pop-up, such as a message box, topmost until it closes.)
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(handle, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    // The program that has just been given a hotkey may take the focus.
    if (!keepKeyboard)
        SetForegroundWindow(handle);
}
