#pragma once

#include <QString>
#include <optional>

// Where wine keeps its drives: $WINEPREFIX, else ~/.wine.
QString winePrefix();

// The Unix path of a file that a Windows program under wine names, as wine itself finds it:
// a drive letter ("z:\home\u\game\sub.bb", "c:\...") through the prefix's
// "dosdevices/<letter>:" link, shown as the plain folder it leads to; a path without a drive
// against `currentFolder` (a rooted one, "\dir\file", on the Unix root's drive Z:); each name
// matched without regard to case where no entry has the exact one. A Unix path ("/...")
// stays as it is. Empty when the drive is not one of the prefix's (or a network path).
QString unixPathOfWinePath(const QString& windowsPath, const QString& winePrefix,
                           const QString& currentFolder);

// The same in the prefix wine uses and the launcher's current folder.
QString unixPathOfWinePath(const QString& windowsPath);

// Copies `source` to `destination`, a file inside the folder `winePrefix` (the prefix, or a
// folder of it), making the folders on the way: never through a link that leads out of it
// (`winePrefix` itself may be one), never over anything of that name. Nothing once copied,
// or why not.
std::optional<QString> copyIntoWinePrefix(const QString& winePrefix, const QString& source,
                                          const QString& destination);
