#include "global_hotkey.h"
#include "global_hotkey_texts.h"

namespace {

// Windows virtual-key codes: F1 to F24 follow each other, as do the digits and the letters.
constexpr int vkF1 = 0x70;
constexpr int vkF24 = 0x87;

} // namespace

QString GlobalHotkey::keyName(int vkey) {
    if (vkey >= vkF1 && vkey <= vkF24)
        return QStringLiteral("F%1").arg(vkey - vkF1 + 1);
    if ((vkey >= '0' && vkey <= '9') || (vkey >= 'A' && vkey <= 'Z'))
        return QString(QChar(vkey));
    return QStringLiteral("key %1").arg(vkey);
}

QString keyTakenByAnotherProgram(int vkey) {
    return QStringLiteral("%1 is held by another program; it will not start the compiler.")
        .arg(GlobalHotkey::keyName(vkey));
}
