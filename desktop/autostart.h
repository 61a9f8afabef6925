#pragma once

#include <QString>

// Starting with the user's desktop session: an XDG autostart entry
// (~/.config/autostart/zandrell.desktop) on Linux, a shortcut in the user's Startup folder on
// Windows. Either starts `programPath --hidden`. Returns false on failure; `message` says
// what was done, or why not.
bool setAutostart(bool on, const QString& programPath, QString* message);
