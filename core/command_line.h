#pragma once

#include <QString>
#include <QStringList>

// What the launcher was asked to do on its command line.
struct CommandLine {
    enum class Action {
        Run,                 // start the launcher (plain "zandrell")
        PrintAndExit,        // --help or --version: `text` goes to stdout, exit code 0
        SetAutostart,        // --autostart on|off: `autostart` says which
        InstallDesktopEntry, // --install-desktop-entry
        Refuse,              // a bad command line: `text` goes to stderr, exit code 2
    };
    Action action = Action::Run;
    // Start in the notification area, where the desktop has one.
    bool hidden = false;
    bool autostart = false;
    QString text;
};

inline constexpr int commandLineErrorExitCode = 2;

// Reads the arguments, program name first. Needs no application object and no display, so that
// --help, --version and --autostart work anywhere. The toolkit's own display options
// (-display, -platform, -session, -style) are let through for it to read.
CommandLine parseCommandLine(const QStringList& arguments);
