#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"

// Platforms without a global-key backend: the program runs and holds no key.

std::unique_ptr<GlobalHotkey::Backend> makeGlobalHotkeyBackend(GlobalHotkey&) {
    return makeNoHotkeyBackend(noHotkeysOnThisPlatform());
}

QString sessionHotkeyProblem() {
    return noHotkeysOnThisPlatform();
}
