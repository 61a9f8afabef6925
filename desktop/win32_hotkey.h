#pragma once

#include <functional>

// One key held system-wide through the Win32 hotkey service, without Qt: RegisterHotKey on a
// message-only window of its own, whose window procedure the thread's message loop (Qt's, in
// the program) dispatches. Presses arrive in the thread that made the object.
class Win32Hotkey {
public:
    // `vkey` is a Windows virtual-key code, held without modifiers; `onPress` runs once per
    // press, not again while the key repeats.
    Win32Hotkey(unsigned vkey, std::function<void()> onPress);
    ~Win32Hotkey();

    Win32Hotkey(const Win32Hotkey&) = delete;
    Win32Hotkey& operator=(const Win32Hotkey&) = delete;

    bool isHeld() const { return held_; }
    // The system's error code when the key could not be held, otherwise 0.
    unsigned long error() const { return error_; }
    // ERROR_HOTKEY_ALREADY_REGISTERED: another program holds the key.
    bool isTakenByAnotherProgram() const;

    // Lets go of the key; safe to call twice.
    void release();

private:
    friend struct Win32HotkeyWindow; // the window procedure, in the source file

    void* window_ = nullptr; // HWND
    int id_ = 0;
    bool held_ = false;
    unsigned long error_ = 0;
    std::function<void()> onPress_;
};
