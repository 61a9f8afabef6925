#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The running executable and its folder, found from the system rather than from the toolkit,
// which gives nothing for a folder whose name is not UTF-8 (a Windows zip unpacked as
// "caf\xE9").
struct ProgramPlace {
    // Reaches the folder with the file functions. A folder whose name no QString gives back
    // is held open for the whole run and reached through that.
    QString folder;
    // The folder as people read it: its name, with any byte that is not UTF-8 as \xNN.
    QString shownFolder;
    // The executable's path, for others to start it by (an autostart entry); empty where no
    // text names it.
    QString file;
    QString shownFile;
};

// On failure returns nothing and `error` says why, naming the folder.
std::optional<ProgramPlace> findProgramPlace(QString* error);

// A path for people to read: the program's folder in it named as shownFolder.
QString shownPath(const QString& path);

// A file name's bytes as text: UTF-8 where they are, any other byte as \xNN.
QString shownBytes(const QByteArray& bytes);

// The platform's part (program_folder_linux.cpp, program_folder_qt.cpp).
namespace program_place_platform {
std::optional<ProgramPlace> find(QString* error);
} // namespace program_place_platform
