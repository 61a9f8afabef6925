// The XDG autostart entry: the program's own desktop entry, with an Exec line that names
// this very executable (a copy in a folder of its own is not on the PATH) and --hidden.
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The resource file lives in a static library, whose registration the linker would drop
// without this reference.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// One argument of an Exec line as freedesktop.org's desktop entries write it: in double
// quotes, with '"', '`', '$' and '\' escaped by a backslash, whose own string escape doubles
// it; '%' doubled.
QString quotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\");
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\");
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

QByteArray autostartEntry(const QString& programPath) {
    registerResources();
    QFile installed(QStringLiteral(":/zandrell.desktop"));
    installed.open(QIODevice::ReadOnly);
    QByteArray entry;
    for (const QByteArray& line : installed.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        entry += line.startsWith("Exec=")
                     ? "Exec=" + quotedExecArgument(programPath).toUtf8() + " --hidden"
                     : line;
        entry += '\n';
    }
    return entry;
}

} // namespace

namespace autostart_platform {

QString entryPath(QString*) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/zandrell.desktop"));
}

bool writeEntry(const QString& path, const QString& programPath, QString* error) {
    if (programPath.contains(u'\n') || programPath.contains(u'\r')) {
        *error = QStringLiteral("Cannot start Zandrell at login from a path with a line break "
                                "in it: %1.")
                     .arg(programPath);
        return false;
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot make the folder %1.").arg(folder);
        return false;
    }
    QSaveFile entry(path);
    const QByteArray content = autostartEntry(programPath);
    if (!entry.open(QIODevice::WriteOnly) || entry.write(content) != content.size() ||
        !entry.commit()) {
        *error = QStringLiteral("Cannot write %1: %2.").arg(path, entry.errorString());
        return false;
    }
    return true;
}

} // namespace autostart_platform
