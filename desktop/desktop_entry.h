#pragma once

#include <QString>

// The program's desktop entry for a copy that was not installed: <appId>.desktop in the user's
// applications folder (~/.local/share/applications), naming this very executable. Desktops
// such as GNOME give global keys only to a program they know by such an entry. Returns false
// on failure; `message` says what was done, or why not.
bool installDesktopEntry(const QString& programPath, QString* message);
