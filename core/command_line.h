#pragma once

#include "build_actions.h"

#include <QString>
#include <QStringList>

// What the launcher was asked to do on its command line.
struct CommandLine {
    enum class Action {
        Run,                 // start the launcher (plain "zandrell")
        PrintAndExit,        // --help or --version: `text` goes to stdout, exit code 0
        SetAutostart,        // --autostart on|off: `autostart` says which
        InstallDesktopEntry, // --install-desktop-entry
        WriteEditorFiles,    // --editor-files
        Build,               // --run, --debug, --exe or --check [FILE]: `build`, `file`
        LanguageServer,      // --lsp: the language server on standard input and output
        Refuse,              // a bad command line: `text` goes to stderr, exit code 2
    };
    Action action = Action::Run;
    // Start in the notification area, where the desktop has one.
    bool hidden = false;
    bool autostart = false;
    QString text{};
    BuildAction build = BuildAction::Run;
    // The source to build this once instead of the settings' own, as typed; empty for the
    // settings' own.
    QString file{};
};

inline constexpr int commandLineErrorExitCode = 2;

// Reads the arguments, program name first. Needs no application object and no display, so that
// --help, --version and --autostart work anywhere. The toolkit's own display options
// (-display, -platform, -session, -style) are let through for it to read.
CommandLine parseCommandLine(const QStringList& arguments);
