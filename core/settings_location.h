#pragma once

#include <QString>
#include <optional>

// Where "bcc.cfg" lives. Beside the executable wherever it is there or can be made there (a
// copy of the program in a folder of its own); an installed copy, whose folder takes no new
// file, keeps it in the user's configuration folder instead.
struct SettingsLocation {
    QString folder;
    // True when the file has just been laid, empty, in the configuration folder: the user
    // is told where it is.
    bool madeNew = false;
};

// Chooses the folder, and lays the empty settings file in the configuration folder when it
// is the one chosen and holds none yet. On failure `error` names the path and the reason.
std::optional<SettingsLocation> findSettingsLocation(const QString& appFolder,
                                                     const QString& configFolder, QString* error);
