#include "desktop_entry_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// The resource file lives in a static library, whose registration the linker would drop
// without this reference.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

// One argument of an Exec line as freedesktop.org desktop entries write it: in double quotes,
// with '"', '`', '$' and '\' escaped by a backslash, '%' doubled; then the whole value
// written as a string, whose escapes double each backslash and write a tab, a line feed and
// a carriage return as \t, \n and \r. The string type has no escape for any other control
// character.
std::optional<QString> quotedExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$') {
            quoted += QStringLiteral("\\\\") + c;
        } else if (c == u'\\') {
            quoted += QStringLiteral("\\\\\\\\");
        } else if (c == u'%') {
            quoted += QStringLiteral("%%");
        } else if (c == u'\t') {
            quoted += QStringLiteral("\\t");
        } else if (c == u'\n') {
            quoted += QStringLiteral("\\n");
        } else if (c == u'\r') {
            quoted += QStringLiteral("\\r");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return std::nullopt;
        } else {
            quoted += c;
        }
    }
    return quoted + u'"';
}

// The path with its control characters shown, as they cannot be printed.
QString shownWithControls(const QString& path) {
    QString shown;
    for (const QChar c : path)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7F
                     ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                     : QString(c);
    return shown;
}

} // namespace

std::optional<QByteArray> desktopEntryNaming(const QString& programPath,
                                             const QByteArray& arguments, QString* why) {
    const std::optional<QString> quotedProgram = quotedExecArgument(programPath);
    if (!quotedProgram) {
        *why = QStringLiteral("%1: a desktop entry cannot hold the control character in its "
                              "path. Move the program to a folder whose name has none.")
                   .arg(shownWithControls(programPath));
        return std::nullopt;
    }
    registerResources();
    QFile installed(QStringLiteral(":/zandrell.desktop"));
    installed.open(QIODevice::ReadOnly);
    QByteArray entry;
    for (const QByteArray& line : installed.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        entry += line.startsWith("Exec=") ? "Exec=" + quotedProgram->toUtf8() + arguments : line;
        entry += '\n';
    }
    return entry;
}

bool writeDesktopEntryFile(const QString& path, const QByteArray& content, QString* error) {
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot make the folder %1.").arg(folder);
        return false;
    }
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly) || entry.write(content) != content.size() ||
        !entry.commit()) {
        *error = QStringLiteral("Cannot write %1: %2.").arg(path, entry.errorString());
        return false;
    }
    return true;
}
