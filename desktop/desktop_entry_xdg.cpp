#include "app_identity.h"
#include "desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// An Exec argument in double quotes, with '"', '`', '$' and '\' escaped by a backslash, whose
// own string escape doubles it; '%' doubled (freedesktop.org's desktop entries).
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

} // namespace

bool installDesktopEntry(const QString& programPath, QString* message) {
    if (programPath.contains(u'\n') || programPath.contains(u'\r')) {
        *message = QStringLiteral("Cannot name a program in a desktop entry by a path with a "
                                  "line break in it: %1.")
                       .arg(programPath);
        return false;
    }
    registerResources();
    QFile installed(QStringLiteral(":/zandrell.desktop"));
    installed.open(QIODevice::ReadOnly);
    QByteArray content;
    for (const QByteArray& line : installed.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        content +=
            line.startsWith("Exec=") ? "Exec=" + quotedExecArgument(programPath).toUtf8() : line;
        content += '\n';
    }
    const QString path =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("applications/%1.desktop").arg(QLatin1String(appId)));
    const QString folder = QFileInfo(path).path();
    QSaveFile entry(path);
    if (!QDir().mkpath(folder)) {
        *message = QStringLiteral("Cannot make the folder %1.").arg(folder);
        return false;
    }
    if (!entry.open(QIODevice::WriteOnly) || entry.write(content) != content.size() ||
        !entry.commit()) {
        *message = QStringLiteral("Cannot write %1: %2.").arg(path, entry.errorString());
        return false;
    }
    *message = QStringLiteral("Wrote %1, which names %2: the desktop now knows Zandrell by it. "
                              "Run this again if the program moves; delete the file to undo.")
                   .arg(path, programPath);
    return true;
}
