#pragma once

#include <QString>

// Starting with the user's desktop session: an XDG autostart entry
// (~/.config/autostart/zandrell.desktop) on Linux, a shortcut in the user's Startup folder on
// Windows. Either starts `programPath --hidden`. Returns false on failure; `message` says
// what was done, or why not.
bool setAutostart(bool on, const QString& programPath, QString* message);

// The platform's part (autostart_xdg.cpp, autostart_win.cpp).
namespace autostart_platform {
// Where the entry lives; empty, with `error` set, when that cannot be found.
QString entryPath(QString* error);
// Whether there is an entry at `path`, as a file of its own, whatever it leads to (a
// shortcut or a link whose target is gone is still there to remove).
bool entryExists(const QString& path);
// Writes the entry that starts `programPath --hidden`; on failure `error` says why.
bool writeEntry(const QString& path, const QString& programPath, QString* error);
} // namespace autostart_platform
