#include "runtime_font.h"

#include "source_place.h"

#include <QRegularExpression>

// The launcher runs the compiler through wine: the font belongs in that prefix.
std::optional<RuntimeFont> runtimeFontFor(bool throughWine) {
    if (!throughWine)
        return std::nullopt;
    return RuntimeFont{winePrefix() + QStringLiteral("/drive_c/windows/Fonts/coure.fon"),
                       QStringLiteral("/usr/share/wine/fonts/coure.fon"), winePrefix()};
}

namespace {

// A word for sh: as it is where it holds nothing the shell reads, else in single quotes.
QString shellWord(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    return u'\'' + QString(text).replace(u'\'', QLatin1String("'\\''")) + u'\'';
}

} // namespace

QString runtimeFontCopyCommand(const RuntimeFont& font) {
    return QStringLiteral("cp %1 %2").arg(shellWord(font.copy), shellWord(font.place));
}
