#pragma once

#include <QString>

// The files that tell editors what a Blitz source is (vim and Neovim filetype detection,
// syntax and filetype plugin; Kate's syntax definition; Geany's filetype; the desktop's MIME
// type), written into the user's own folders from the copies compiled into the program, for
// a copy that was not installed. A file already there is replaced only where it is one of
// the program's own versions; one the user changed is kept, and said so. Returns false where
// a file could not be written; `report` says, one line each, what was done with every file.
bool writeEditorFiles(QString* report);
