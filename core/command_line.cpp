/*
 * Turns the launcher's arguments into one CommandLine value and has no other effect: the text for
 * --help or for a refusal goes back in the result for the caller to print. parseCommandLine()
 * first refuses what it cannot parse, then returns at the first request it finds, in the order
 * help, version, autostart, desktop entry, and falls through to a plain start.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Printed as it stands: an option added in parseCommandLine() shows up here only when it is
// written in by hand.
const QString helpText = QStringLiteral(
    "Usage: zandrell [OPTION]...\n"
    "Holds F5 (Run), F6 (Debug) and F7 (Exe) for the whole desktop and starts the current\n"
    "Blitz compiler on the source file. The settings are kept in \"bcc.cfg\" beside the\n"
    "program or, for an installed copy, in the user's configuration folder\n"
    "(~/.config/zandrell/ on Linux).\n"
    "\n"
    "      --hidden            start in the notification area (where there is one)\n"
    "      --autostart on|off  start (or no longer start) with the desktop session, then exit\n"
    "      --install-desktop-entry\n"
    "                          give this copy a desktop entry in the user's applications\n"
    "                          folder (which GNOME wants before it gives keys), then exit\n"
    "  -h, --help              display this help and exit\n"
    "      --version           output version information and exit\n"
    "\n"
    "A second start on the same display shows the running launcher's window and exits.\n");

QString refusal(const QString& what) {
    return QStringLiteral("zandrell: %1\nTry 'zandrell --help' for more information.\n").arg(what);
}

CommandLine refuse(const QString& what) {
    return {CommandLine::Action::Refuse, false, false, refusal(what)};
}

} // namespace

// A bad argument wins over the rest, so "--help --bogus" is refused and prints no help.
CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-hidden" as well as "--hidden", as the toolkit's own "-display" and "-platform".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption hidden(QStringLiteral("hidden"));
    const QCommandLineOption autostart(QStringLiteral("autostart"), QString(),
                                       QStringLiteral("on|off"));
    const QCommandLineOption desktopEntry(QStringLiteral("install-desktop-entry"));
    parser.addOptions({help, version, hidden, autostart, desktopEntry});
    // Each is declared with a value, or "-platform xcb" would leave "xcb" behind as an unexpected
    // argument.
    for (const char* toolkitOption : {"display", "platform", "session", "style"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(toolkitOption), QString(),
                                            QStringLiteral("value")));

    // parse() just reports, whereas process() would print its message and end the program itself.
    if (!parser.parse(arguments)) {
        // Named as it was typed, dashes and all.
        const QStringList unknown = parser.unknownOptionNames();
        // The parser gives unknown names without their dashes: "--foo=3" is cut to "--foo", then
        // to "foo" for the comparison, and the message shows '--foo'.
        for (const QString& argument : arguments.mid(1)) {
            const QString option = argument.section(u'=', 0, 0);
            if (!unknown.isEmpty() && option.startsWith(u'-') &&
                QString(option).remove(QRegularExpression(QStringLiteral("^--?"))) ==
                    unknown.constFirst())
                return refuse(QStringLiteral("unknown option '%1'").arg(option));
        }
        // Reached for errors with no unknown name, such as --autostart without its value.
        return refuse(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '%1'")
                          .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help))
        return {CommandLine::Action::PrintAndExit, false, false, helpText};
    if (parser.isSet(version))
        return {CommandLine::Action::PrintAndExit, false, false,
                QStringLiteral("zandrell " ZANDRELL_VERSION "\n")};
    if (parser.isSet(autostart)) {
        // When the option is repeated, value() gives the last one.
        const QString value = parser.value(autostart);
        // The comparison is exact, so "ON" is refused as well.
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return refuse(QStringLiteral("--autostart takes 'on' or 'off', not '%1'").arg(value));
        return {CommandLine::Action::SetAutostart, false, value == QLatin1String("on"), {}};
    }
    if (parser.isSet(desktopEntry))
        return {CommandLine::Action::InstallDesktopEntry, false, false, {}};
    // --hidden counts for a plain start alone; the results above leave it false.
    return {CommandLine::Action::Run, parser.isSet(hidden), false, {}};
}
