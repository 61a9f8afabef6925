#include "source_includes.h"

#include "guarded_file.h"
#include "output_decoding.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

// Sources are text of a few hundred kilobytes at most.
constexpr qsizetype largestSource = 4 * 1024 * 1024;

// The entries of each folder looked in, listed once per round: a name of any letter case to
// the entry a file system without letter case finds for it.
class FolderEntries {
public:
    QString entryFor(const QDir& folder, const QString& name) {
        auto at = folders_.find(folder.path());
        if (at == folders_.end()) {
            QHash<QString, QString> entries;
            // Sorted by name: of entries that differ only in letter case, the first one wins.
            for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot)) {
                const QString folded = entry.toCaseFolded();
                if (!entries.contains(folded))
                    entries.insert(folded, entry);
            }
            at = folders_.insert(folder.path(), entries);
        }
        return at->value(name.toCaseFolded());
    }

private:
    QHash<QString, QHash<QString, QString>> folders_;
};

// The entry of `folder` that `name` names, as a file system without letter case finds it.
QString entryNamed(const QDir& folder, const QString& name, FolderEntries& entries) {
    if (QFileInfo::exists(folder.filePath(name)))
        return folder.filePath(name);
    // Each part of a relative name ("lib/Util.bb") in turn.
    QDir at = folder;
    const QStringList parts = QDir::fromNativeSeparators(name).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString found = entries.entryFor(at, parts.at(i));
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
    FolderEntries entries;
    for (qsizetype next = 0; next < files.size(); ++next) {
        GuardedFile file(files.at(next));
        QString why;
        const std::optional<QByteArray> text = file.read(largestSource, &why);
        if (!text || text->size() > largestSource)
            continue;
        for (const QString& name : includedNames(*text)) {
            const QString path = QDir::cleanPath(
                QDir::isAbsolutePath(name) ? name : entryNamed(folder, name, entries));
            if (files.contains(path))
                continue; // each once: an include loop ends here
            if (files.size() == limit)
                return files;
            files << path;
        }
    }
    return files;
}
