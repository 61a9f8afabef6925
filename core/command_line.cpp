/*
 * Turns the argument list into one CommandLine value that says which action to carry out, and
 * neither prints nor exits itself: texts for the user travel back in the value. The arguments pass
 * through a chain of early returns. A failed parse is refused first, then options that clash, then
 * surplus file names, and after these the first matching action is returned, with a plain start as
 * what remains. The order of these steps therefore decides which answer a mixed command line gets.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Returned whole as the text of a --help answer, so it carries its own line breaks, the last one
// included.
const QString helpText = QStringLiteral(
    "Usage: zandrell [OPTION]...\n"
    "  or:  zandrell --run|--debug|--exe|--check [FILE]\n"
    "Holds F5 (Run), F6 (Debug) and F7 (Exe) for the whole desktop and starts the current\n"
    "Blitz compiler on the source file. The settings are kept in \"bcc.cfg\" beside the\n"
    "program or, for an installed copy, in the user's configuration folder\n"
    "(~/.config/zandrell/ on Linux).\n"
    "\n"
    "Building from a command (an editor's build command, a desktop's key binding):\n"
    "      --run [FILE]        build and run, as F5 does\n"
    "      --debug [FILE]      build and run in the debugger, as F6 does\n"
    "      --exe [FILE]        build the executable, as F7 does\n"
    "      --check [FILE]      compile only: nothing runs, nothing is written\n"
    "FILE is built this once instead of the settings' source (a file that source includes\n"
    "builds the source). With a launcher running, the build is its own (its output window\n"
    "too); without one, the command builds by itself. The compiler's output goes to stdout,\n"
    "its errors to stderr as FILE:LINE:COLUMN: error: MESSAGE, and the command exits with\n"
    "its status.\n"
    "\n"
    "      --lsp               serve the Language Server Protocol on standard input and\n"
    "                          output, for an editor: the compiler's errors on open and on\n"
    "                          save, its commands completed, the program's names\n"
    "\n"
    "The launcher:\n"
    "      --hidden            start in the notification area (where there is one)\n"
    "      --autostart on|off  start (or no longer start) with the desktop session, then exit\n"
    "      --install-desktop-entry\n"
    "                          give this copy a desktop entry in the user's applications\n"
    "                          folder (which GNOME wants before it gives keys), then exit\n"
    "      --editor-files      write the files that tell vim, Neovim, Kate and Geany what a\n"
    "                          Blitz source is, and its MIME type, into the user's own\n"
    "                          folders (for a copy that was not installed), then exit; a\n"
    "                          file there that the user changed is kept\n"
    "  -h, --help              display this help and exit\n"
    "      --version           output version information and exit\n"
    "\n"
    "A second start on the same display shows the running launcher's window and exits.\n");

// Ends in a line break, as the text is complete when it leaves here. The argument is put in by a
// single arg() call, so a "%1" typed by the user stays as typed.
QString refusal(const QString& what) {
    return QStringLiteral("zandrell: %1\nTry 'zandrell --help' for more information.\n").arg(what);
}

CommandLine refuse(const QString& what) {
    return {.action = CommandLine::Action::Refuse, .text = refusal(what)};
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-hidden" as well as "--hidden", as the toolkit's own "-display" and "-platform".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Declared without a description, as the help text is written by hand above and the parser's
    // own is not used.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption hidden(QStringLiteral("hidden"));
    // The value name makes this option take a value: "--autostart" as the last argument fails the
    // parse instead of arriving here empty.
    const QCommandLineOption autostart(QStringLiteral("autostart"), QString(),
                                       QStringLiteral("on|off"));
    const QCommandLineOption desktopEntry(QStringLiteral("install-desktop-entry"));
    const QCommandLineOption editorFiles(QStringLiteral("editor-files"));
    const QCommandLineOption run(QStringLiteral("run"));
    const QCommandLineOption debug(QStringLiteral("debug"));
    const QCommandLineOption exe(QStringLiteral("exe"));
    const QCommandLineOption check(QStringLiteral("check"));
    const QCommandLineOption languageServer(QStringLiteral("lsp"));
    parser.addOptions({help, version, hidden, autostart, desktopEntry, editorFiles, run, debug, exe,
                       check, languageServer});
    // Declared with a value so that the word after them is taken along: in "-platform offscreen",
    // "offscreen" would otherwise count as a file name and be refused below.
    for (const char* toolkitOption : {"display", "platform", "session", "style"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(toolkitOption), QString(),
                                            QStringLiteral("value")));

    // parse() reports failure by its result, where process() would print and end the program
    // itself.
    if (!parser.parse(arguments)) {
        // Named as it was typed, dashes and all.
        const QStringList unknown = parser.unknownOptionNames();
        // The parser gives unknown names without dashes or value, so each argument is cut down the
        // same way to find the one meant: "--foo=3" becomes "--foo", then "foo" for the
        // comparison, and the message shows "--foo". The program name is skipped.
        for (const QString& argument : arguments.mid(1)) {
            const QString option = argument.section(u'=', 0, 0);
            if (!unknown.isEmpty() && option.startsWith(u'-') &&
                QString(option).remove(QRegularExpression(QStringLiteral("^--?"))) ==
                    unknown.constFirst())
                return refuse(QStringLiteral("unknown option '%1'").arg(option));
        }
        // Reached when no option was unknown, as when a value is missing.
        return refuse(parser.errorText());
    }
    const std::pair<const QCommandLineOption*, BuildAction> builds[] = {
        {&run, BuildAction::Run},
        {&debug, BuildAction::Debug},
        {&exe, BuildAction::Exe},
        {&check, BuildAction::Check}};
    // The options that exclude each other, by the names the refusal shows. They stand in the order
    // of the table, not as typed: "--check --run" is refused as "--run and --check".
    QStringList actions;
    BuildAction build = BuildAction::Run;
    for (const auto& [option, action] : builds) {
        if (parser.isSet(*option)) {
            actions << QStringLiteral("--") + option->names().constFirst();
            build = action;
        }
    }
    // Added only beside a build option, so that without one the list stays empty and the
    // launcher's own options are not taken for a build further down.
    for (const QCommandLineOption* other : {&hidden, &autostart, &desktopEntry, &editorFiles}) {
        if (!actions.isEmpty() && parser.isSet(*other))
            actions << QStringLiteral("--") + other->names().constFirst();
    }
    // The server takes no file and no other action.
    const bool serves = parser.isSet(languageServer);
    // Put first, so that the refusal names it whichever build option came with it.
    if (serves)
        actions.prepend(QStringLiteral("--lsp"));
    for (const QCommandLineOption* other : {&hidden, &autostart, &desktopEntry}) {
        if (serves && actions.size() == 1 && parser.isSet(*other))
            actions << QStringLiteral("--") + other->names().constFirst();
    }
    if (actions.size() > 1)
        return refuse(QStringLiteral("%1 and %2 cannot be asked for at once")
                          .arg(actions.at(0), actions.at(1)));
    const QStringList positional = parser.positionalArguments();
    // Also the index of the first argument too many: for "--run a.bb b.bb" it is 1, and "b.bb" is
    // named.
    const qsizetype allowed = actions.isEmpty() || serves ? 0 : 1;
    if (positional.size() > allowed)
        return refuse(QStringLiteral("unexpected argument '%1'").arg(positional.at(allowed)));
    // Comes after the refusals above, so "--help extra" is refused rather than answered.
    if (parser.isSet(help))
        return {.action = CommandLine::Action::PrintAndExit, .text = helpText};
    if (parser.isSet(version))
        return {.action = CommandLine::Action::PrintAndExit,
                .text = QStringLiteral("zandrell " ZANDRELL_VERSION "\n")};
    if (parser.isSet(autostart)) {
        // Compared exactly, letter case included: "On" is refused. Given more than once, the last
        // value counts.
        const QString value = parser.value(autostart);
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return refuse(QStringLiteral("--autostart takes 'on' or 'off', not '%1'").arg(value));
        return {.action = CommandLine::Action::SetAutostart,
                .autostart = value == QLatin1String("on")};
    }
    if (parser.isSet(desktopEntry))
        return {.action = CommandLine::Action::InstallDesktopEntry};
    if (parser.isSet(editorFiles))
        return {.action = CommandLine::Action::WriteEditorFiles};
    if (serves)
        return {.action = CommandLine::Action::LanguageServer};
    // One build option is left at this point, since two were refused and the server has returned,
    // so `build` belongs to it. value(0) gives an empty string when no file was named.
    if (!actions.isEmpty())
        return {.action = CommandLine::Action::Build, .build = build, .file = positional.value(0)};
    return {.action = CommandLine::Action::Run, .hidden = parser.isSet(hidden)};
}
