/*
 * Writes no file: the report points to the build command instead, and the result is always false.
 */
#include "editor_files.h"

bool writeEditorFiles(QString* report) {
    *report = QStringLiteral("--editor-files writes the editor files of Linux desktops (vim, "
                             "Neovim, Kate, Geany, the MIME type); on Windows, set the editor's "
                             "build command to zandrell --check as the README shows.");
    return false;
}
