#include "global_hotkey.h"
#include "global_hotkey_texts.h"
#include "win32_hotkey.h"

// Windows: the Qt-free Win32Hotkey does the work; Qt's message loop dispatches its window.

struct GlobalHotkey::Backend {
    explicit Backend(GlobalHotkey* owner)
        : key(static_cast<unsigned>(owner->vkey()), [owner] { emit owner->keyPressed(); }) {}

    Win32Hotkey key;
};

GlobalHotkey::GlobalHotkey(int vkey, QObject* parent)
    : QObject(parent)
    , vkey_(vkey)
    , backend_(std::make_unique<Backend>(this)) {}

GlobalHotkey::~GlobalHotkey() = default;

bool GlobalHotkey::isHeld() const {
    return backend_->key.isHeld();
}

QString GlobalHotkey::failure() const {
    const Win32Hotkey& key = backend_->key;
    if (key.isHeld() || key.error() == 0)
        return {};
    if (key.isTakenByAnotherProgram())
        return keyTakenByAnotherProgram(vkey_);
    return QStringLiteral("%1 could not be held (Windows error %2); it will not start the "
                          "compiler.")
        .arg(keyName(vkey_))
        .arg(key.error());
}

void GlobalHotkey::release() {
    backend_->key.release();
}

QString globalHotkeyProblem() {
    return {};
}
