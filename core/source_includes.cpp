#include "source_includes.h"

#include "output_decoding.h"
#include "settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Sources are text of a few hundred kilobytes at most.
constexpr qsizetype largestSource = 4 * 1024 * 1024;

// The entry of `folder` that `name` names, as a file system without letter case finds it.
QString entryNamed(const QDir& folder, const QString& name) {
    if (QFileInfo::exists(folder.filePath(name)))
        return folder.filePath(name);
    // Each part of a relative name ("lib/Util.bb") in turn.
    QDir at = folder;
    const QStringList parts = QDir::fromNativeSeparators(name).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString found;
        for (const QString& entry :
             at.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.compare(parts.at(i), Qt::CaseInsensitive) == 0) {
                found = entry;
                break;
            }
        }
        if (found.isEmpty())
            return folder.filePath(name);
        if (i + 1 == parts.size())
            return at.filePath(found);
        at = QDir(at.filePath(found));
    }
    return folder.filePath(name);
}

QStringList includedNames(const QByteArray& text) {
    static const QRegularExpression include(
        QStringLiteral(R"re((*ANYCRLF)^[ \t]*include[ \t]+"([^"\r\n]+)")re"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // The names as the compiler reads them, so that the file it opens is the one followed.
    QRegularExpressionMatchIterator matches = include.globalMatch(decodeSourceText(text));
    while (matches.hasNext())
        names << matches.next().captured(1);
    return names;
}

} // namespace

QStringList filesOfSource(const QString& source, qsizetype limit) {
    if (source.isEmpty() || limit <= 0)
        return {};
    const QDir folder = QFileInfo(source).absoluteDir();
    QStringList files{QDir::cleanPath(QFileInfo(source).absoluteFilePath())};
    for (qsizetype next = 0; next < files.size(); ++next) {
        SettingsFile file(files.at(next));
        QString why;
        const std::optional<QByteArray> text = file.read(largestSource, &why);
        if (!text || text->size() > largestSource)
            continue;
        for (const QString& name : includedNames(*text)) {
            const QString path =
                QDir::cleanPath(QDir::isAbsolutePath(name) ? name : entryNamed(folder, name));
            if (files.contains(path))
                continue; // each once: an include loop ends here
            if (files.size() == limit)
                return files;
            files << path;
        }
    }
    return files;
}
