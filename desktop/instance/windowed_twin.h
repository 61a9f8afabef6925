#pragma once

#include <QString>

#include <optional>

// The launcher proper started from its console twin, or nothing where this is the launcher.
// On Windows the twin is zandrell.com beside zandrell.exe: the same program linked for the
// console, which cmd finds first and waits for, and whose output it shows. The twin answers
// the build commands and the other options itself; a plain start (the launcher) goes to
// zandrell.exe with the same arguments, detached, so that no console holds the launcher.
// Returns this process's exit code then: 0 once it runs, 1 with the reason on stderr.
std::optional<int> startLauncherFromTwin();
// The executable that is the launcher proper, for others to start it by (the login's
// shortcut): `ownFile`, or for the twin the launcher beside it.
QString launcherFile(const QString& ownFile);
