// The launcher as a native Wayland client on a real headless GNOME (48: xdg-desktop-portal
// 1.20 and GNOME's portal backend, support/with-gnome.sh, in the Debian 13 root of
// scripts/test-trixie.sh). GNOME gives keys only to a program it knows by its desktop entry,
// after asking the user in its "Add Keyboard Shortcuts" dialog; it answers BindShortcuts with
// code 2 although it has bound the keys, and calls F5 "Press F5". Keys and the click on the
// dialog's Add button are real input through mutter's remote desktop service (gnome_input).

#include "launcher_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

using launcher_fixture::Launcher;

constexpr auto sourcePath = Launcher::sourcePath;
const QStringList runArguments{QString::fromLatin1(sourcePath)};
const QStringList debugArguments{QStringLiteral("-d"), QString::fromLatin1(sourcePath)};
const QStringList exeArguments{QStringLiteral("-o"), QStringLiteral("c:\\bin.exe"),
                               QString::fromLatin1(sourcePath)};
// evdev key codes
const QString keyEscape = QStringLiteral("1");
const QString keyF5 = QStringLiteral("63");
const QString keyF6 = QStringLiteral("64");
const QString keyF7 = QStringLiteral("65");

const QString asking = QStringLiteral(
    "zandrell: The desktop is asking for your permission to give Zandrell F5, F6 and F7: they "
    "start the compiler once you allow it.\n");
const QString boundKeys = QStringLiteral("zandrell: The desktop gave Zandrell F5 for \"Run\".\n"
                                         "zandrell: The desktop gave Zandrell F6 for \"Debug\".\n"
                                         "zandrell: The desktop gave Zandrell F7 for \"Exe\".\n");

bool gnomeInput(const QStringList& steps) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(GNOME_INPUT), steps);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString desktopEntryPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("applications/io.github.zandrell.Zandrell.desktop"));
}

// The entry the launcher's own option writes for a copy that was not installed.
bool installDesktopEntry(Launcher& launcher) {
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(QDir(launcher.folder()).filePath(QStringLiteral("zandrell")),
                  {QStringLiteral("--install-desktop-entry")});
    return install.waitForFinished(launcher_fixture::patienceMs) && install.exitCode() == 0 &&
           QFile::exists(desktopEntryPath());
}

QList<QStringList> sorted(QList<QStringList> calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

// Ends the launcher as the session does, and waits for it.
bool stop(Launcher& launcher) {
    return launcher.endAsTheSessionDoes();
}

// Starts the launcher once the desktop knows its new desktop entry. The desktop hears of the
// entry through a file monitor of its own, which on a busy machine may come after the
// launcher's first question: the launcher is then told that the program is unknown, and is
// started again, as the user would.
bool startKnownToTheDesktop(Launcher& launcher) {
    QDeadlineTimer deadline(launcher_fixture::patienceMs);
    while (!deadline.hasExpired()) {
        launcher.forgetStandardError();
        if (!launcher.start())
            return false;
        const auto said = [&](const char* words) {
            return launcher.standardError().contains(QLatin1String(words));
        };
        if (!launcher_fixture::waitFor([&] {
                return said("did not know the program") || said("is asking for your permission") ||
                       launcher.standardError().endsWith(boundKeys);
            }))
            return false;
        if (!said("did not know the program"))
            return true;
        if (!stop(launcher))
            return false;
    }
    return false;
}

} // namespace

class WaylandGnomePortalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutItsDesktopEntryTheUserIsToldWhatToDo();
    void keysWorkOnceTheUserAllowsThem();
    void anAllowedProgramGetsItsKeysAtOnce(); // after the one above: GNOME keeps the answer
};

// The shell starts in the overview, where no global shortcut fires.
void WaylandGnomePortalTest::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                 qEnvironmentVariableIsEmpty("DISPLAY"),
             "not in a Wayland session of its own");
    QVERIFY(gnomeInput({keyEscape}));
}

void WaylandGnomePortalTest::withoutItsDesktopEntryTheUserIsToldWhatToDo() {
    QFile::remove(desktopEntryPath());
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.start());
    // The portal's own words in the middle are its own affair.
    QTRY_VERIFY_WITH_TIMEOUT(launcher.standardError().endsWith(
                                 "and F5, F6 and F7 will not start the compiler. Desktops such "
                                 "as GNOME give keys only to a program with a desktop entry, "
                                 "io.github.zandrell.Zandrell.desktop: install Zandrell, or run "
                                 "\"zandrell --install-desktop-entry\" once to give this copy "
                                 "one.\n"),
                             launcher_fixture::patienceMs);
    QVERIFY2(launcher.standardError().startsWith(
                 "zandrell: The desktop gave Zandrell no keys, as it did not know the program "
                 "(it said: "),
             qPrintable(launcher.standardError()));
    QCOMPARE(launcher.standardError().count(u'\n'), 1);
    QVERIFY(stop(launcher));
}

// The dialog lists the keys; Add binds them, and each starts its action.
void WaylandGnomePortalTest::keysWorkOnceTheUserAllowsThem() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(installDesktopEntry(launcher));
    QVERIFY(startKnownToTheDesktop(launcher));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.standardError(), asking, launcher_fixture::patienceMs);
    QVERIFY(gnomeInput({QStringLiteral("click-add")}));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.standardError(), asking + boundKeys,
                              launcher_fixture::patienceMs);

    QVERIFY(gnomeInput({keyF5, keyF6, keyF7}));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.compiler().callCount(), 3, launcher_fixture::patienceMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({runArguments, debugArguments, exeArguments}));
    QVERIFY(stop(launcher));
    QCOMPARE(launcher.process().exitCode(), 0);
}

void WaylandGnomePortalTest::anAllowedProgramGetsItsKeysAtOnce() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(installDesktopEntry(launcher));
    QVERIFY(startKnownToTheDesktop(launcher));
    QTRY_VERIFY_WITH_TIMEOUT(launcher.standardError().endsWith(boundKeys),
                             launcher_fixture::patienceMs);
    // A key held down starts one compiler; once F6's has started, so has every one of F5's.
    QVERIFY(gnomeInput({"+" + keyF5, QStringLiteral("@1500"), "-" + keyF5, keyF6}));
    QTRY_VERIFY_WITH_TIMEOUT(launcher.calls().contains(debugArguments),
                             launcher_fixture::patienceMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({runArguments, debugArguments}));
    QVERIFY(stop(launcher));
}

QTEST_GUILESS_MAIN(WaylandGnomePortalTest)
#include "wayland_gnome_portal_test.moc"
