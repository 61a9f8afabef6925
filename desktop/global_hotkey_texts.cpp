/*
 * Builds the sentences that tell the user why keys are not held, or what the desktop did with
 * them, and what to do instead. Callers hand over a key code, screen numbers, an error code or the
 * portal's words, and get finished text back. Where a remedy depends on the desktop,
 * currentDesktop() picks a row of a fixed table from the environment, and programCommand()
 * supplies the command to put into it. No result is cached between calls.
 */
#include "global_hotkey_texts.h"
#include "app_identity.h"
#include "global_hotkey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <string_view>

namespace {

QString key(int vkey) {
    return GlobalHotkey::keyName(vkey);
}

// How each desktop binds a key to a command, in its own words; %1 is this program's command.
struct DesktopRemedy {
    const char* desktop;     // as XDG_CURRENT_DESKTOP names it, in lower case
    const char* ownVariable; // what the compositor sets in every session of its own, or null
    // The gnome and kde rows have no %1, so the text is filled in with replace(), which accepts
    // that, and not with arg(), which would warn.
    const char* how;
};
// sway 1.7 and others leave XDG_CURRENT_DESKTOP unset (it comes from a session file's
// DesktopNames); their own variables are there however they were started. river sets none.
const DesktopRemedy desktopRemedies[] = {
    {"sway", "SWAYSOCK",
     "in sway's config (~/.config/sway/config): \"bindsym F5 exec %1 --run\", and F6 and F7 "
     "the same way; then \"swaymsg reload\""},
    {"hyprland", "HYPRLAND_INSTANCE_SIGNATURE",
     "in hyprland.conf: \"bind = , F5, exec, %1 --run\", and F6 and F7 the same way"},
    {"river", nullptr,
     "in river's init: \"riverctl map normal None F5 spawn '%1 --run'\", and F6 and F7 the "
     "same way"},
    {"labwc", "LABWC_PID",
     "in labwc's rc.xml: <keybind key=\"F5\"><action name=\"Execute\" command=\"%1 "
     "--run\"/></keybind>, and F6 and F7 the same way; then \"labwc --reconfigure\""},
    {"wayfire", "WAYFIRE_SOCKET",
     "in wayfire.ini, section [command]: \"binding_run = KEY_F5\" and \"command_run = %1 "
     "--run\", and F6 and F7 the same way"},
    {"niri", "NIRI_SOCKET",
     "in niri's config.kdl, binds: F5 { spawn \"%1\" \"--run\"; }, and F6 and F7 the same "
     "way"},
    {"gnome", nullptr,
     "in GNOME's Settings, Keyboard, View and Customise Shortcuts, Custom Shortcuts"},
    {"kde", nullptr, "in System Settings, Shortcuts, Add New, Command or Script"},
};

// The desktop the session runs: the compositor whose own variable is set (only its own
// programs have it, while XDG_CURRENT_DESKTOP may be that of a desktop it runs nested in),
// else the first of XDG_CURRENT_DESKTOP's names ("ubuntu:GNOME") that the table knows; or none.
const DesktopRemedy* currentDesktop() {
    // This pass covers the whole table before XDG_CURRENT_DESKTOP is read: with SWAYSOCK set and
    // the desktop given as "GNOME", the answer is sway. If several of these variables are set, the
    // earliest row wins.
    for (const DesktopRemedy& remedy : desktopRemedies) {
        if (remedy.ownVariable && !qEnvironmentVariableIsEmpty(remedy.ownVariable))
            return &remedy;
    }
    // The session's order of names counts here, not the table's: "ubuntu:GNOME" becomes "ubuntu",
    // which no row has, then "gnome", which matches. An unset variable yields no names.
    for (const QString& name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts)) {
        for (const DesktopRemedy& remedy : desktopRemedies) {
            if (name == QLatin1String(remedy.desktop))
                return &remedy;
        }
    }
    // An unknown desktop is a normal result; both callers have a general wording for null.
    return nullptr;
}

// Where a desktop keeps the keys it binds for a program.
QString whereToSetKeys() {
    const DesktopRemedy* desktop = currentDesktop();
    // The string_view makes this compare the characters; two plain char pointers would compare
    // addresses.
    if (desktop && desktop->desktop == std::string_view("kde"))
        return QStringLiteral("in System Settings, Shortcuts, under \"zandrell\"");
    return QStringLiteral("in the desktop's shortcut settings, under Zandrell's name");
}

// How this program is named in a command that the desktop runs: its name where PATH finds
// this very program, else its path.
QString programCommand() {
    const QString self = QCoreApplication::applicationFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("zandrell"));
    // Canonical paths resolve symbolic links, so a link on PATH to the running file counts as this
    // program. When PATH has no zandrell, onPath is empty and so is its canonical path, which
    // differs from that of the running file, and the full path is used.
    if (self.isEmpty() ||
        QFileInfo(onPath).canonicalFilePath() == QFileInfo(self).canonicalFilePath())
        return QStringLiteral("zandrell");
    // A path with a space is quoted to stay one word in a command: /opt/my tools/zandrell becomes
    // "/opt/my tools/zandrell".
    return self.contains(u' ') ? u'"' + self + u'"' : self;
}

} // namespace

QString keysThroughCommands() {
    const QString z = programCommand();
    // One arg() call fills every %1 in the text, so the same program name goes into the three
    // commands.
    const QString commands = QStringLiteral("\"%1 --run\", \"%1 --debug\" and \"%1 --exe\"").arg(z);
    const DesktopRemedy* desktop = currentDesktop();
    const QString how = desktop ? QString::fromUtf8(desktop->how).replace(QLatin1String("%1"), z)
                                : QStringLiteral("in the desktop's own key settings");
    // Both strings go into a single arg() call, which fills %1 and %2 in one pass. With chained
    // calls, a percent sign and digit in the program's path could be taken for a placeholder.
    return QStringLiteral("Bind F5, F6 and F7 to the commands %1 %2: each builds in this "
                          "launcher, as the key would.")
        .arg(commands, how);
}

namespace {

// "screen 1 of this display", "screens 0, 2 of this display".
QString onScreens(const QList<int>& screens) {
    QStringList numbers;
    for (const int screen : screens)
        numbers << QString::number(screen);
    // The list needs at least one number, or nothing would stand between "screens" and "of this
    // display".
    return QStringLiteral("%1 %2 of this display")
        .arg(screens.size() == 1 ? QStringLiteral("screen") : QStringLiteral("screens"),
             numbers.join(QStringLiteral(", ")));
}

} // namespace

QString keyTakenByAnotherProgram(int vkey) {
    return QStringLiteral("%1 is held by another program; it will not start the compiler.")
        .arg(key(vkey));
}

QString keyHeldAlreadyByThisProgram(int vkey) {
    return QStringLiteral("%1 is held already by this program.").arg(key(vkey));
}

QString keyNotOnThisKeyboard(int vkey) {
    return QStringLiteral("%1 is not on this keyboard; it will not start the compiler.")
        .arg(key(vkey));
}

// Chained calls are needed because the form of arg() that takes several values accepts only
// strings. The chain is sound because keyName() never yields a percent sign that the second call
// could mistake for a placeholder.
QString keyNotHeldX11Error(int vkey, int errorCode) {
    return QStringLiteral("%1 could not be held (X error %2); it will not start the compiler.")
        .arg(key(vkey))
        .arg(errorCode);
}

// Limits the failure to the screens listed: 116 with 0 and 2 gives "F5 is held by another program
// on screens 0, 2 of this display; there it will not start the compiler."
QString keyTakenOnScreens(int vkey, const QList<int>& screens) {
    return QStringLiteral("%1 is held by another program on %2; there it will not start the "
                          "compiler.")
        .arg(key(vkey), onScreens(screens));
}

// The first arg() fills %1 and %2 together, which leaves %3 for the number.
QString keyNotHeldX11ErrorOnScreens(int vkey, const QList<int>& screens, int errorCode) {
    return QStringLiteral("%1 could not be held on %2 (X error %3); there it will not start the "
                          "compiler.")
        .arg(key(vkey), onScreens(screens))
        .arg(errorCode);
}

QString keyCannotBeHeldOnX11(int vkey) {
    return QStringLiteral("%1 cannot be held on X11.").arg(key(vkey));
}

QString keyNotHeldWindowsError(int vkey, unsigned long errorCode) {
    return QStringLiteral("%1 could not be held (Windows error %2); it will not start the "
                          "compiler.")
        .arg(key(vkey))
        .arg(errorCode);
}

// PortalSession::apply() compares this text with the key's previous failure and emits
// stateChanged() when they differ, so it must come out the same while nothing has changed. The
// description fills both places marked %2.
QString keyNotBoundByDesktop(int vkey, const QString& description) {
    return QStringLiteral("The desktop did not give Zandrell %1 (%2), so it will not start the "
                          "compiler. A key for \"%2\" can be set %3.")
        .arg(key(vkey), description, whereToSetKeys());
}

QString keyBoundByDesktop(int vkey, const QString& description, const QString& trigger) {
    // The match is exact: for 116, "F5" gets the first sentence and "Ctrl+F5" the second.
    // triggerKey() has already removed a leading "Press " from what the portal backend reports.
    if (trigger == key(vkey))
        return QStringLiteral("The desktop gave Zandrell %1 for \"%2\".").arg(trigger, description);
    return QStringLiteral("The desktop starts \"%1\" with %2 instead of %3.")
        .arg(description, trigger, key(vkey));
}

QString noKeysInWaylandSession() {
    return QStringLiteral("This is a Wayland session whose desktop gives no program a key for "
                          "the whole desktop: F5, F6 and F7 will not start the compiler by "
                          "themselves. %1")
        .arg(keysThroughCommands());
}

QString noX11Display(const QString& platformName) {
    return QStringLiteral("Global hotkeys need an X11 display, and the Qt platform \"%1\" has "
                          "none: F5, F6 and F7 will not start the compiler.")
        .arg(platformName);
}

QString x11KeysOnlyWhileX11HasFocus() {
    return QStringLiteral("This is a Wayland session: F5, F6 and F7 reach Zandrell only while "
                          "an X11 program has the focus.");
}

QString noHotkeysOnThisPlatform() {
    return QStringLiteral("Global hotkeys are not supported on this platform.");
}

QString desktopRefusedShortcuts(unsigned response) {
    // PortalSession::succeeded() comes here only with a code other than 0 and no call error. Code
    // 1 means the request was cancelled, so asking again can help; other codes lead to the remedy
    // through commands.
    if (response == 1)
        return QStringLiteral("The desktop's request for Zandrell's shortcuts was cancelled: F5, "
                              "F6 and F7 will not start the compiler. Start Zandrell again to "
                              "be asked again, or set the keys %1.")
            .arg(whereToSetKeys());
    // The number goes in first and the command text last, so nothing inside that text is searched
    // for placeholders.
    return QStringLiteral("The desktop could not give Zandrell its shortcuts (answer %1): F5, F6 "
                          "and F7 will not start the compiler by themselves. %2")
        .arg(response)
        .arg(keysThroughCommands());
}

// Stored as a failure although nothing has failed yet: PortalSession sets it when BindShortcuts is
// still unanswered after one second. The answer then replaces or clears it.
QString desktopAsksUserForShortcuts() {
    return QStringLiteral("The desktop is asking for your permission to give Zandrell F5, F6 "
                          "and F7: they start the compiler once you allow it.");
}

// Chosen when the portal refused the app id and the later request failed with a code other than 1.
// The entry named here uses the same appId that registerAppId() sends, so the two must stay equal.
// The reason is the portal's own text, and filling both values in one call keeps any percent sign
// in it as it is.
QString desktopDoesNotKnowProgram(const QString& reason) {
    return QStringLiteral("The desktop gave Zandrell no keys, as it did not know the program (it "
                          "said: %1), "
                          "and F5, F6 and F7 will not start the compiler. Desktops such as "
                          "GNOME give keys only to a program with a desktop entry, "
                          "%2.desktop: install Zandrell, or run \"zandrell "
                          "--install-desktop-entry\" once to give this copy one.")
        .arg(reason, QString::fromLatin1(appId));
}

// PortalRequest::fail() passes the error's name when its message is empty, so the brackets still
// say something.
QString desktopShortcutsError(const QString& message) {
    return QStringLiteral("The desktop's shortcut service failed (%1): F5, F6 and F7 will not "
                          "start the compiler by themselves. %2")
        .arg(message, keysThroughCommands());
}

// Serves two events, the portal closing the session and its service leaving the bus. Neither
// handler asks for a new session, hence the advice to start again.
QString desktopEndedShortcuts() {
    return QStringLiteral("The desktop ended Zandrell's shortcuts: F5, F6 and F7 will not start "
                          "the compiler until Zandrell is started again.");
}
