// Checks Win32Hotkey on Windows (or wine): prints one line per step and "RESULT OK" when all
// held, "RESULT FAILED" otherwise. Built with mingw-w64 by scripts/check-win32.sh.

#include "win32_hotkey.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

int failures = 0;

void step(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// Runs the thread's message loop, as Qt's does, until `presses` reaches `count` or 10 s pass.
void dispatchUntil(const int& presses, int count) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (presses < count && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Dispatches whatever has arrived, for a step that expects nothing more.
void dispatchPending() {
    for (int round = 0; round < 10; ++round) {
        Sleep(50);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
}

// Wine's ntdll has this export; Windows' has not.
bool runsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void sendKey(WORD vkey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vkey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

} // namespace

int main() {
    int presses = 0;
    {
        Win32Hotkey f5(VK_F5, [&] { ++presses; });
        step(f5.isHeld(), "F5 is held");

        Win32Hotkey again(VK_F5, [] {});
        step(!again.isHeld() && again.isTakenByAnotherProgram(),
             "a second hold of F5 is refused as taken");

        Win32Hotkey f6(VK_F6, [] {});
        step(f6.isHeld(), "F6 is held beside it");

        sendKey(VK_F5, true);
        sendKey(VK_F5, false);
        dispatchUntil(presses, 1);
        step(presses == 1, "a press of F5 reaches the window procedure");

        sendKey(VK_F5, true);
        sendKey(VK_F5, false);
        sendKey(VK_F5, true);
        sendKey(VK_F5, false);
        dispatchUntil(presses, 3);
        step(presses == 3, "two quick presses give two events");

        // A key held down repeats its key-down messages; MOD_NOREPEAT lets only the first in.
        sendKey(VK_F5, true);
        sendKey(VK_F5, true);
        sendKey(VK_F5, true);
        sendKey(VK_F5, false);
        dispatchUntil(presses, 4);
        dispatchPending();
        std::printf("info: a held F5 with two repeats gave %d event(s)\n", presses - 3);
        if (runsUnderWine())
            std::printf("info: not judged here: wine sends WM_HOTKEY for repeats too\n");
        else
            step(presses == 4, "a held key gives one event");

        f5.release();
        f5.release();
        step(!f5.isHeld(), "release lets go");
        Win32Hotkey after(VK_F5, [] {});
        step(after.isHeld(), "after release another holder gets F5");
    }
    Win32Hotkey afterDestruction(VK_F6, [] {});
    step(afterDestruction.isHeld(), "F6 is free once its holder is gone");

    std::printf("RESULT %s\n", failures == 0 ? "OK" : "FAILED");
    return failures == 0 ? 0 : 1;
}
