#pragma once

#include <QString>
#include <optional>

// "zandrell.cfg" beside "bcc.cfg": the launcher's own switches, one "name=value" a line, so
// that bcc.cfg keeps its five lines. Lines this program does not know, comments ("#") and
// blank lines are kept as they are when a switch is written.
struct LauncherOptions {
    bool checkOnSave = false; // check-on-save=on
};

QString launcherOptionsPathBeside(const QString& cfgPath);

// The options in `path`; the defaults where the file is not there. Anything but a regular
// file is not waited on; `whyNot` (when given) says why it could not be read.
LauncherOptions readLauncherOptions(const QString& path, QString* whyNot = nullptr);

// Sets `name` to `value` in `path`: the line of that name changed where it stands, or added;
// a new file is laid with a few lines that explain it. Nothing, or why it failed.
std::optional<QString> writeLauncherOption(const QString& path, const QString& name,
                                           const QString& value);
