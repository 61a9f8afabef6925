/*
 * Holds a key on Windows by passing each call on to a Win32Hotkey and wording its error for the
 * user.
 */
#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"
#include "win32_hotkey.h"

// Windows: the Qt-free Win32Hotkey does the work; Qt's message loop dispatches its window.

namespace {

class WindowsHotkey : public GlobalHotkey::Backend {
public:
    // The callback keeps a reference to owner, which must therefore outlive key_.
    explicit WindowsHotkey(GlobalHotkey& owner)
        : vkey_(owner.vkey())
        , key_(static_cast<unsigned>(owner.vkey()), [&owner] { emit owner.keyPressed(); }) {}

    bool isHeld() const override { return key_.isHeld(); }

    QString failure() const override {
        // Error 0 leaves nothing to report; a key taken elsewhere is told apart before the bare
        // code is shown.
        if (key_.isHeld() || key_.error() == 0)
            return {};
        if (key_.isTakenByAnotherProgram())
            return keyTakenByAnotherProgram(vkey_);
        return keyNotHeldWindowsError(vkey_, key_.error());
    }

    void release() override { key_.release(); }

private:
    int vkey_;
    Win32Hotkey key_;
};

} // namespace

std::unique_ptr<GlobalHotkey::Backend> makeGlobalHotkeyBackend(GlobalHotkey& owner) {
    return std::make_unique<WindowsHotkey>(owner);
}

QString sessionHotkeyProblem() {
    return {};
}
