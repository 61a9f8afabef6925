/*
 * Builds the whole entry in memory before touching the disk, so a path that no entry can hold
 * leaves an existing file as it was. The file is named after appId, the same id the portal backend
 * registers, because desktops look up an application's entry by that name.
 */
#include "desktop_entry.h"

#include "app_identity.h"
#include "desktop_entry_file.h"
#include "user_folders.h"

#include <QDir>

bool installDesktopEntry(const QString& programPath, QString* message) {
    QString why;
    const std::optional<QByteArray> content = desktopEntryNaming(programPath, QByteArray(), &why);
    if (!content) {
        *message = QStringLiteral("Cannot write a desktop entry for ") + why;
        return false;
    }
    const QString path =
        QDir(userDataFolder())
            .filePath(QStringLiteral("applications/%1.desktop").arg(QLatin1String(appId)));
    if (!writeDesktopEntryFile(path, *content, message))
        return false;
    *message = QStringLiteral("Wrote %1, which names %2: the desktop now knows Zandrell by it. "
                              "Run this again if the program moves; delete the file to undo.")
                   .arg(path, programPath);
    return true;
}
