/*
 * Tells Windows programs from native ones by name or by first bytes, and finds out before a start
 * why wine would fail. The refusal check goes from the cheapest question to the deepest: wine's
 * presence, the file's kind, its PE header, then the 32-bit side of the wine installation. A case
 * it cannot judge passes as no refusal and is left to wine.
 */
#include "windows_program_detection_unix.h"

#include "build_actions.h"
#include "source_place.h"
#include "spawning_unix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace {

const QString packagesForWine =
    QStringLiteral("dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386");

// The machine a Windows program is built for, from its PE header; 0 when it is none.
quint16 peMachine(QFile& file) {
    const QByteArray dosHeader = file.read(64);
    if (dosHeader.size() < 64 || !dosHeader.startsWith("MZ"))
        return 0;
    // Bytes 60 to 63 hold the PE header's offset, low byte first: 80 00 00 00 gives 128, so the
    // signature is expected at 128 and the machine at 132, where 4C 01 reads as 0x14c. An offset
    // beyond the file ends in a short read below, and so in 0.
    quint32 peOffset = 0;
    std::memcpy(&peOffset, dosHeader.constData() + 60, 4);
    peOffset = qFromLittleEndian(peOffset);
    if (!file.seek(peOffset))
        return 0;
    const QByteArray peHeader = file.read(6);
    if (peHeader.size() < 6 || !peHeader.startsWith(QByteArray("PE\0\0", 4)))
        return 0;
    quint16 machine = 0;
    std::memcpy(&machine, peHeader.constData() + 4, 2);
    return qFromLittleEndian(machine);
}

constexpr quint16 peMachineI386 = 0x14c;

// A wine whose libraries hold only the 64-bit Windows side (Debian's wine64 without wine32)
// cannot start the 32-bit compilers. Other layouts are left for wine itself to judge.
bool wineLacks32Bit(const QString& wine) {
    // Links are resolved first, so a wine that resolves to /opt/w/bin/wine gives the prefix
    // /opt/w, whatever folder the link is in.
    const QString installed = QFileInfo(QFileInfo(wine).canonicalFilePath()).absolutePath();
    const QDir prefix(installed + QStringLiteral("/.."));
    bool has64 = false;
    bool has32 = false;
    for (const QString& lib : prefix.entryList({QStringLiteral("lib*")}, QDir::Dirs)) {
        QStringList wineFolders{prefix.filePath(lib + QStringLiteral("/wine"))};
        for (const QString& arch : QDir(prefix.filePath(lib)).entryList(QDir::Dirs))
            wineFolders << prefix.filePath(lib + u'/' + arch + QStringLiteral("/wine"));
        for (const QString& folder : wineFolders) {
            has64 = has64 || QFileInfo(folder + QStringLiteral("/x86_64-windows")).isDir();
            has32 = has32 || QFileInfo(folder + QStringLiteral("/i386-windows")).isDir();
        }
    }
    // Finding neither side means an unknown layout, which must not count as lacking 32-bit
    // support.
    return has64 && !has32;
}

} // namespace

bool isWindowsProgramName(const QString& program) {
    return program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) || isWindowsPath(program);
}

bool startsLikeWindowsProgram(const QString& program) {
    QFile file(program);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

QString wineDriveC() {
    const QString drive = winePrefix() + QStringLiteral("/dosdevices/c:");
    const QString canonical = QFileInfo(drive).canonicalFilePath();
    // The canonical path is empty when the link is absent or leads nowhere; the usual drive_c
    // folder is then the answer.
    return canonical.isEmpty() ? winePrefix() + QStringLiteral("/drive_c") : canonical;
}

std::optional<QString> wineRefusal(const QString& program, const QString& wine) {
    if (wine.isEmpty())
        return QStringLiteral("\"%1\" is a Windows program: running it needs wine, which is not "
                              "installed. Install it with:\n%2")
            .arg(program, packagesForWine);
    const QString file = isWindowsPath(program) ? unixPathOfWinePath(program) : program;
    // A Windows path without a Unix counterpart cannot be examined here, so no refusal is given.
    if (file.isEmpty())
        return std::nullopt;
    const QFileInfo info(file);
    if (!info.exists())
        return cannotStart(program, ENOENT);
    if (info.isDir())
        return cannotStart(program, EISDIR);
    // Checked before opening: opening a named pipe for reading would wait for a writer.
    if (!info.isFile())
        return QStringLiteral("Cannot start \"%1\": it is not a regular file.").arg(program);
    QFile compiler(file);
    if (!compiler.open(QIODevice::ReadOnly))
        return cannotStart(program, EACCES);
    const quint16 machine = peMachine(compiler);
    if (machine == 0)
        return QStringLiteral("Cannot start \"%1\": it is not a Windows program.").arg(program);
    if (machine == peMachineI386 && wineLacks32Bit(wine))
        return QStringLiteral("\"%1\" is a 32-bit Windows program, and the wine installed here "
                              "runs only 64-bit ones. Install 32-bit wine with:\n%2")
            .arg(program, packagesForWine);
    return std::nullopt;
}
