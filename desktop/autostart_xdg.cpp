// The XDG autostart entry: the program's own desktop entry, with an Exec line that names
// this very executable (a copy in a folder of its own is not on the PATH) and --hidden.
#include "autostart.h"

#include "desktop_entry_file.h"
#include "user_folders.h"

#include <QDir>
#include <QFileInfo>

namespace autostart_platform {

QString entryPath(QString*) {
    return QDir(userConfigFolder()).filePath(QStringLiteral("autostart/zandrell.desktop"));
}

bool entryExists(const QString& path) {
    // A symbolic link that leads nowhere is an entry too.
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink();
}

bool writeEntry(const QString& path, const QString& programPath, QString* error) {
    QString why;
    const std::optional<QByteArray> entry = desktopEntryNaming(programPath, " --hidden", &why);
    if (!entry) {
        *error = QStringLiteral("Cannot start Zandrell at login from ") + why;
        return false;
    }
    return writeDesktopEntryFile(path, *entry, error);
}

} // namespace autostart_platform
