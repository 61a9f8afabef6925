/*
 * Translates paths that Windows programs use under wine into Unix paths, and copies a file into a
 * wine prefix. Translation picks a starting folder from the drive letter, a leading slash or the
 * current folder, then adds the names one by one, matching each against the disk. The copy also
 * walks name by name, but checks each step for links and makes the folders that are missing.
 */
#include "source_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// The existing entry of `folder` named `name` without regard to case, as Windows names are;
// the name itself where the folder has it, or has nothing like it.
QString entryIgnoringCase(const QString& folder, const QString& name) {
    // The exact name wins: a case-sensitive disk can hold both "Sub.bb" and "sub.bb".
    if (QFileInfo::exists(folder + u'/' + name))
        return name;
    // Without the Hidden and System filters, dot files and broken links would be left out of the
    // match.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

// The plain folder a drive letter of the prefix leads to, or empty for no such drive.
QString driveFolder(const QString& winePrefix, QChar letter) {
    const QString devices = winePrefix + QStringLiteral("/dosdevices");
    const QString link = devices + u'/' + entryIgnoringCase(devices, letter.toLower() + u':');
    const QFileInfo drive(link);
    if (!drive.isDir())
        return {};
    const QString canonical = drive.canonicalFilePath();
    return canonical.isEmpty() ? link : canonical;
}

// QChar::isLetter also accepts letters beyond ASCII, which cannot name a drive.
bool isDriveLetter(QChar c) {
    return c.unicode() < 128 && c.isLetter();
}

} // namespace

QString winePrefix() {
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    return prefix.isEmpty() ? QDir::homePath() + QStringLiteral("/.wine") : prefix;
}

QString unixPathOfWinePath(const QString& windowsPath, const QString& prefix,
                           const QString& currentFolder) {
    if (windowsPath.isEmpty() || windowsPath.startsWith(u'/'))
        return windowsPath;
    QString path = windowsPath;
    path.replace(u'\\', u'/');
    // The long-path form of an ordinary path.
    if (path.startsWith(QLatin1String("//?/")) || path.startsWith(QLatin1String("/?"
                                                                                "?/")))
        path = path.mid(4);
    // Tested only after the long-path prefix is gone, since "//?/c:/x" begins with two slashes
    // too.
    if (path.startsWith(QLatin1String("//")))
        return {}; // a network share: no Unix folder stands for it

    QString folder;
    if (path.size() >= 2 && path.at(1) == u':' && isDriveLetter(path.at(0))) {
        folder = driveFolder(prefix, path.at(0));
        path = path.mid(2);
    } else if (path.startsWith(u'/')) {
        folder = driveFolder(prefix, u'z');
    } else {
        folder = QDir(currentFolder).absolutePath();
    }
    if (folder.isEmpty())
        return {};

    QStringList names = folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : path.split(u'/', Qt::SkipEmptyParts)) {
        if (name == QLatin1String("."))
            continue;
        // Resolved on the names alone, and ".." at the root stays there: "/home/u" with "../x"
        // gives "/home/x".
        if (name == QLatin1String("..")) {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        // Looked up in the folder matched so far, so a corrected name lets the next one be found.
        // A name with no match is kept, so a file that does not exist yet still gets a path.
        names << entryIgnoringCase(u'/' + names.join(u'/'), name);
    }
    return u'/' + names.join(u'/');
}

QString unixPathOfWinePath(const QString& windowsPath) {
    return unixPathOfWinePath(windowsPath, winePrefix(), QDir::currentPath());
}

std::optional<QString> copyIntoWinePrefix(const QString& winePrefix, const QString& source,
                                          const QString& destination) {
    // Resolved first, because link targets are compared with it below in their canonical form.
    const QString prefix = QFileInfo(winePrefix).canonicalFilePath();
    if (prefix.isEmpty())
        return QStringLiteral("the wine prefix %1 is not there").arg(winePrefix);
    const QString inPrefix = QDir(QDir::fromNativeSeparators(winePrefix))
                                 .relativeFilePath(QDir::fromNativeSeparators(destination));
    const QStringList names = inPrefix.split(u'/');
    QString path = prefix;
    for (qsizetype i = 0; i < names.size(); ++i) {
        path += u'/' + names.at(i);
        const QFileInfo entry(path);
        const bool last = i + 1 == names.size();
        if (entry.isSymLink()) {
            // Empty for a link that leads nowhere. The slash in the test below keeps
            // "/home/u/.wine2" from passing as inside "/home/u/.wine".
            const QString target = entry.canonicalFilePath();
            if (last || target.isEmpty() || !target.startsWith(prefix + u'/'))
                return last ? QStringLiteral("%1 is already there, as a link; it is left as it is")
                                  .arg(path)
                            : QStringLiteral("%1 leads out of the wine prefix; nothing is written "
                                             "there")
                                  .arg(path);
            // Goes on from the real folder, so that the names after it are checked where they
            // really lie.
            path = target;
            continue;
        }
        if (last) {
            if (entry.exists())
                return QStringLiteral("%1 is already there; it is left as it is").arg(path);
            break;
        }
        // One level is enough: the rounds before have made or checked the parent.
        if (!entry.exists() && !QDir().mkdir(path))
            return QStringLiteral("the folder %1 cannot be made (its folder may be read-only)")
                .arg(path);
        if (!QFileInfo(path).isDir())
            return QStringLiteral("%1 is not a folder").arg(path);
    }
    QFile font(source);
    // QFile::copy refuses to overwrite, so a file that appears after the check above is kept.
    if (!font.copy(path))
        return font.errorString();
    return std::nullopt;
}
