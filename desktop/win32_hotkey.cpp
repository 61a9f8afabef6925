/*
 * Holds one system-wide key by registering it on a message-only window and running the callback
 * when WM_HOTKEY reaches that window's procedure. The constructor works in a fixed order, class,
 * window, back pointer, key, and stops at the first failure with the system's code in error_. The
 * destructor lets the key go while the window it belongs to still exists.
 */
#include "win32_hotkey.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <utility>

namespace {

// Windows 7 and later: no WM_HOTKEY for the keyboard's auto-repeat while the key is held.
constexpr UINT modNoRepeat = 0x4000;

constexpr wchar_t windowClassName[] = L"ZandrellHotkeyWindow";

} // namespace

struct Win32HotkeyWindow {
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_HOTKEY) {
            auto* key = reinterpret_cast<Win32Hotkey*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            // The pointer is null for messages sent while CreateWindowExW is still running, and
            // held_ is false after release(), so a press still queued at that time is dropped.
            if (key && key->held_ && static_cast<int>(wParam) == key->id_) {
                key->onPress_(); // may end the program: touch nothing after
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static bool registerClass() {
        // Registered once for the process; later objects reuse the stored result.
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = windowClassName;
            return RegisterClassExW(&windowClass) != 0 ||
                   GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        }();
        return registered;
    }
};

Win32Hotkey::Win32Hotkey(unsigned vkey, std::function<void()> onPress)
    : onPress_(std::move(onPress)) {
    if (!Win32HotkeyWindow::registerClass()) {
        error_ = GetLastError();
        return;
    }
    HWND window = CreateWindowExW(0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        error_ = GetLastError();
        return;
    }
    window_ = window;
    // Set before RegisterHotKey, so that the procedure finds its object from the first press on.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // One key per window: the identifier only has to be unique for that window.
    id_ = 1;
    if (RegisterHotKey(window, id_, modNoRepeat, vkey))
        held_ = true;
    else
        error_ = GetLastError();
}

Win32Hotkey::~Win32Hotkey() {
    release();
    if (window_)
        DestroyWindow(static_cast<HWND>(window_));
}

bool Win32Hotkey::isTakenByAnotherProgram() const {
    return error_ == ERROR_HOTKEY_ALREADY_REGISTERED;
}

void Win32Hotkey::release() {
    if (!held_)
        return;
    held_ = false;
    UnregisterHotKey(static_cast<HWND>(window_), id_);
}
