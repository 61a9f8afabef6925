/*
 * Reads and changes the launcher's switches in a small name=value text file. Reading and writing
 * split the content at line feeds and recognise a switch through the same parser, so both agree on
 * which lines count. Reading starts from the defaults and overrides them line by line, while
 * writing replaces the matching lines in the bytes it has just read, or appends one, then writes
 * the whole content back.
 */
#include "launcher_options.h"

#include "guarded_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A few lines of name=value; anything larger is not this file.
constexpr qsizetype sizeLimit = 64 * 1024;

const char optionsFileHeader[] =
    "# Zandrell's own settings, one name=value a line (bcc.cfg keeps the compilers and the\n"
    "# source). Lines Zandrell does not know are kept as they are.\n"
    "# check-on-save=on   compile the source (blitzcc -c) each time it or a file it includes\n"
    "#                    is saved, and show its first error; off: only the keys build.\n";

// "name=value" of one line, without the blanks around either; nothing for another line.
std::optional<std::pair<QString, QString>> option(const QString& line) {
    const QString trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf(u'=');
    // No equals sign gives -1 and an empty name gives 0, so both are turned away. Only the first
    // sign splits: "a = b=c" yields "a" and "b=c".
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || equals <= 0)
        return std::nullopt;
    return std::pair{trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed()};
}

} // namespace

QString launcherOptionsPathBeside(const QString& cfgPath) {
    return QFileInfo(cfgPath).dir().filePath(QStringLiteral("zandrell.cfg"));
}

LauncherOptions readLauncherOptions(const QString& path, QString* whyNot) {
    LauncherOptions options;
    GuardedFile file(path);
    QString why;
    const std::optional<QByteArray> bytes = file.read(sizeLimit, &why);
    if (!bytes) {
        // A missing file is normal and leaves whyNot untouched; any other failure is reported, and
        // the defaults are returned either way.
        if (whyNot && why != QLatin1String(fileMissing))
            *whyNot =
                QStringLiteral("Cannot read \"%1\": %2.").arg(QDir::toNativeSeparators(path), why);
        return options;
    }
    for (const QString& line : QString::fromUtf8(*bytes).split(u'\n')) {
        const auto named = option(line);
        // When a name is repeated, the last line wins. Any value but exactly "on" turns the switch
        // off.
        if (named && named->first == QLatin1String("check-on-save"))
            options.checkOnSave = named->second == QLatin1String("on");
    }
    return options;
}

std::optional<QString> writeLauncherOption(const QString& path, const QString& name,
                                           const QString& value) {
    GuardedFile file(path);
    QString why;
    std::optional<QByteArray> bytes = file.read(sizeLimit, &why);
    if (!bytes && why != QLatin1String(fileMissing))
        return QStringLiteral("Cannot save \"%1\": %2.").arg(QDir::toNativeSeparators(path), why);
    if (bytes && bytes->size() > sizeLimit)
        return QStringLiteral("Cannot save \"%1\": it is larger than such a file can be.")
            .arg(QDir::toNativeSeparators(path));
    // Only a missing file gets the header; an existing empty one stays without it. The header's
    // sample line starts with "#", so it never matches as a switch.
    QByteArray content = bytes ? *bytes : QByteArray(optionsFileHeader);
    const QByteArray written = (name + u'=' + value).toUtf8();
    // The line of that name where it stands, with its own line end; or a new one at the end.
    QList<QByteArray> lines = content.split('\n');
    bool found = false;
    for (QByteArray& line : lines) {
        // Decoded only to compare names: other lines keep their original bytes. Each line with
        // this name is changed, so duplicates cannot disagree.
        const auto named = option(QString::fromUtf8(line));
        if (named && named->first == name) {
            line = written + (line.endsWith('\r') ? "\r" : "");
            found = true;
        }
    }
    content = lines.join('\n');
    if (!found) {
        // Without this break the new switch would run on from an unfinished last line, as in
        // "a=1check-on-save=on".
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += '\n';
        content += written + '\n';
    }
    if (!file.write(content, &why))
        return QStringLiteral("Cannot save \"%1\": %2.").arg(QDir::toNativeSeparators(path), why);
    return std::nullopt;
}
