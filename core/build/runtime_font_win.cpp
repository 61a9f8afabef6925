#include "runtime_font.h"

#include <QDir>

#include <windows.h>

namespace {

bool underWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

} // namespace

// The launcher itself runs under wine: the compiler it starts runs in the same prefix, whose
// fonts folder is the Windows folder's, and wine's own fonts are reached through drive Z:,
// which is the Unix root. A real Windows has the font.
std::optional<RuntimeFont> runtimeFontFor(bool) {
    if (!underWine())
        return std::nullopt;
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    const QString folder = QString::fromWCharArray(windows, static_cast<qsizetype>(length));
    return RuntimeFont{
        QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("Fonts/coure.fon"))),
        QStringLiteral("Z:\\usr\\share\\wine\\fonts\\coure.fon"), folder};
}

QString runtimeFontCopyCommand(const RuntimeFont& font) {
    return QStringLiteral("copy \"%1\" \"%2\"")
        .arg(QDir::toNativeSeparators(font.copy), QDir::toNativeSeparators(font.place));
}
