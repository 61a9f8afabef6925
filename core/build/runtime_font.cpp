/*
 * Fills a fixed message with the font's two paths, giving only the first of them native
 * separators.
 */
#include "runtime_font.h"

#include <QDir>

QString missingRuntimeFontText(const RuntimeFont& font) {
    return QStringLiteral("wine's prefix has no %1, which every Blitz3D program loads at its "
                          "start: without it the program ends at once with a \"memory access "
                          "violation\". wine's own copy is %2.")
        .arg(QDir::toNativeSeparators(font.place), font.copy);
}
