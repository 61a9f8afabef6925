#include "global_hotkey.h"

// Fallback for platforms without a global-key backend: the program runs, holds no key and
// says so.
struct GlobalHotkey::Backend {};

GlobalHotkey::GlobalHotkey(int vkey, QObject* parent)
    : QObject(parent)
    , vkey_(vkey) {}

GlobalHotkey::~GlobalHotkey() = default;

bool GlobalHotkey::isHeld() const {
    return false;
}

QString GlobalHotkey::failure() const {
    return globalHotkeyProblem();
}

void GlobalHotkey::release() {}

QString globalHotkeyProblem() {
    return QStringLiteral("Global hotkeys are not supported on this platform.");
}
