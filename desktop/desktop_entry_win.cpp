/*
 * Writes nothing: the false result comes with an explanatory message.
 */
#include "desktop_entry.h"

bool installDesktopEntry(const QString&, QString* message) {
    *message = QStringLiteral("Windows needs no desktop entry: the keys work without one.");
    return false;
}
