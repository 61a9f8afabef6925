#pragma once

#include <QString>
#include <optional>

// Where "bcc.cfg" lives. Beside the executable for a copy of the program in a folder of its
// own; an installed copy keeps it in the user's configuration folder instead, whether or not
// its user may write the folder it was installed in (~/.local/bin, or /usr/bin as root).
struct SettingsLocation {
    QString folder;
    // True when the file has just been laid, empty, in the configuration folder: the user
    // is told where it is.
    bool madeNew = false;
};

// True for a copy that an install put where it is (cmake --install, the Debian package): the
// install lays a marker in its share folder, <bindir>/../share/zandrell/installed. A copy
// of the program made by hand is portable, wherever it is.
bool isInstalledCopy(const QString& appFolder);

// Chooses the folder, and lays the empty settings file in the configuration folder when it
// is the one chosen and holds none yet. On failure `error` names the path and the reason.
std::optional<SettingsLocation> findSettingsLocation(const QString& appFolder,
                                                     const QString& configFolder, QString* error);
