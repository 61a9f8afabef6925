/*
 * Passes each request about a held key to the backend that makeGlobalHotkeyBackend() returns, and
 * names keys for the user. The object itself keeps only the key code and its two texts.
 */
#include "global_hotkey.h"
#include "global_hotkey_p.h"
#include "global_hotkey_texts.h"

namespace {

// Windows virtual-key codes: F1 to F24 follow each other, as do the digits and the letters.
constexpr int vkF1 = 0x70;
constexpr int vkF24 = 0x87;

} // namespace

GlobalHotkey::GlobalHotkey(int vkey, QObject* parent)
    : GlobalHotkey(vkey, keyName(vkey).toLower(), keyName(vkey), parent) {}

GlobalHotkey::GlobalHotkey(int vkey, const QString& name, const QString& description,
                           QObject* parent)
    : QObject(parent)
    , vkey_(vkey)
    , name_(name)
    , description_(description) {
    // Made last because the backend receives this object and may read its key, name and
    // description.
    backend_ = makeGlobalHotkeyBackend(*this);
}

// Defaulted here, where global_hotkey_p.h makes Backend a complete type that unique_ptr can
// delete.
GlobalHotkey::~GlobalHotkey() = default;

bool GlobalHotkey::isHeld() const {
    return backend_->isHeld();
}

QString GlobalHotkey::failure() const {
    return backend_->failure();
}

QString GlobalHotkey::desktopTrigger() const {
    return backend_->desktopTrigger();
}

void GlobalHotkey::setStartAtOnce(std::function<bool()> start) {
    backend_->setStartAtOnce(std::move(start));
}

void GlobalHotkey::release() {
    backend_->release();
}

QString GlobalHotkey::keyName(int vkey) {
    // 116 is 0x74, so 116 - 112 + 1 gives "F5".
    if (vkey >= vkF1 && vkey <= vkF24)
        return QStringLiteral("F%1").arg(vkey - vkF1 + 1);
    if ((vkey >= '0' && vkey <= '9') || (vkey >= 'A' && vkey <= 'Z'))
        return QString(QChar(vkey));
    return QStringLiteral("key %1").arg(vkey);
}

QString globalHotkeyProblem() {
    return sessionHotkeyProblem();
}
