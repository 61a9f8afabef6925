#include "runtime_font.h"

#include "source_place.h"

// The launcher runs the compiler through wine: the font belongs in that prefix.
std::optional<RuntimeFont> runtimeFontFor(bool throughWine) {
    if (!throughWine)
        return std::nullopt;
    return RuntimeFont{winePrefix() + QStringLiteral("/drive_c/windows/Fonts/coure.fon"),
                       QStringLiteral("/usr/share/wine/fonts/coure.fon"), winePrefix()};
}
