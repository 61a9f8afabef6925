/*
 * Turns starting at login on or off for this user. The platform's part says where the entry lives
 * and writes it; removing it is done here, the same way on every system. The message pointer is
 * handed down to the platform's functions, so their reason for a failure reaches the caller.
 */
#include "autostart.h"

#include <QDir>
#include <QFile>

bool setAutostart(bool on, const QString& programPath, QString* message) {
    const QString path = autostart_platform::entryPath(message);
    if (path.isEmpty())
        return false;
    const QString shown = QDir::toNativeSeparators(path);
    if (on) {
        if (programPath.isEmpty()) {
            *message = QStringLiteral("Cannot start Zandrell at login: the program's own path "
                                      "is not known.");
            return false;
        }
        if (!autostart_platform::writeEntry(path, programPath, message))
            return false;
        *message = QStringLiteral("Zandrell starts at login, in the notification area: wrote %1.")
                       .arg(shown);
        return true;
    }
    QFile entry(path);
    // Nothing to remove counts as success, so switching off twice returns true both times.
    if (!autostart_platform::entryExists(path)) {
        *message = QStringLiteral("Zandrell was not started at login (there is no %1).").arg(shown);
        return true;
    }
    if (!entry.remove()) {
        *message = QStringLiteral("Cannot remove %1: %2.").arg(shown, entry.errorString());
        return false;
    }
    *message = QStringLiteral("Zandrell no longer starts at login: removed %1.").arg(shown);
    return true;
}
