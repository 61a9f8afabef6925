// The launcher's command line: --help and --version answer without a display, a bad
// command line is refused with exit code 2, and --hidden without a notification area still
// shows the window, but waits for one that comes a moment later (this test's X server has a
// window manager and no tray of its own).
#include "launcher_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace launcher_fixture;

namespace {

// Five CRLF-ended lines, the third of them empty, handed to every Launcher in these tests. With
// them the window's title is expected to be "Zandrell: Blitz3D".
const QByteArray fixture = "/opt/b2d/blitzcc\r\n/opt/b3d/blitzcc\r\n\r\n/home/me/game.bb\r\n2\r\n";

struct Answer {
    // Stays -1 when the program did not finish or crashed. The tests expect 0 or 2, so such a run
    // cannot pass for an answer.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with no display at all: what it answers must not need one.
Answer runWithoutDisplay(Launcher& launcher, const QStringList& arguments) {
    QProcess& process = launcher.process();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well as the display variables: a platform set there, such as
    // offscreen, would let the program start a GUI without a display and hide that it needs one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setArguments(arguments);
    process.start();
    // False after 30 seconds, but also when the program could not be started. A crash counts as
    // finished, so the exit status is checked too; the exit code means nothing after one.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class ProgramCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void answersAndExits_data();
    void answersAndExits();
    void badCommandLineIsRefused_data();
    void badCommandLineIsRefused();
    void answerThatCannotBeWrittenFails_data();
    void answerThatCannotBeWrittenFails();
    void hiddenWithoutTrayShowsWindow();
    void hiddenWaitsForLateTray();
};

void ProgramCommandLineTest::answersAndExits_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines"); // each must be in the output
    // Fragments, not whole lines: answersAndExits looks for each one anywhere in the output.
    // --help and -h share the list, so the short option must give the same help.
    const QStringList help = {"Usage: zandrell [OPTION]...",
                              "--hidden",
                              "--autostart on|off",
                              "--editor-files",
                              "-h, --help",
                              "--version"};
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{"zandrell 1.0"};
}

void ProgramCommandLineTest::answersAndExits() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    Launcher launcher(fixture);
    // Set up before the program runs, so that the count at the end covers the whole run: answering
    // must leave bcc.cfg unwritten.
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    const Answer answer = runWithoutDisplay(launcher, arguments);
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.err, QString());
    for (const QString& line : lines)
        QVERIFY2(answer.out.contains(line), qPrintable(answer.out));
    // The search above would also accept "zandrell 1.05", which contains the expected text. The
    // part before the first line feed must therefore equal it exactly.
    if (arguments.first() == "--version")
        QCOMPARE(answer.out.section(u'\n', 0, 0), QStringLiteral("zandrell 1.0"));
    QCOMPARE(writes.count(), 0);
}

void ProgramCommandLineTest::badCommandLineIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // what the message must name
    QTest::newRow("unknown long option") << QStringList{"--bogus"} << "'--bogus'";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "'-x'";
    // The good option before it must not hide the bad one. The expected text closes its quote
    // right after the name, so a message quoting '--frobnicate=3' with its value would fail.
    QTest::newRow("unknown after a good one")
        << QStringList{"--hidden", "--frobnicate=3"} << "'--frobnicate'";
    QTest::newRow("an argument") << QStringList{"game.bb"} << "'game.bb'";
    QTest::newRow("autostart neither on nor off")
        << QStringList{"--autostart", "maybe"} << "'maybe'";
    // There is no bad value to quote here, so the option's own name is looked for, without quotes
    // around it.
    QTest::newRow("autostart without a value") << QStringList{"--autostart"} << "--autostart";
}

void ProgramCommandLineTest::badCommandLineIsRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    Launcher launcher(fixture);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    const Answer answer = runWithoutDisplay(launcher, arguments);
    QCOMPARE(answer.exitCode, 2);
    QCOMPARE(answer.out, QString());
    // Three things are asked of the message: the program's name in front, the offending word, and
    // the pointer to --help. Standard output must stay empty, as checked just before.
    QVERIFY2(answer.err.startsWith("zandrell: ") && answer.err.contains(named) &&
                 answer.err.contains("Try 'zandrell --help' for more information."),
             qPrintable(answer.err));
    QCOMPARE(writes.count(), 0);
}

void ProgramCommandLineTest::answerThatCannotBeWrittenFails_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--version") << QStringList{"--version"};
    // Not a question like the other two, but it is expected to report on standard output as well,
    // so a failed write must show in its exit code too.
    QTest::newRow("--autostart off") << QStringList{"--autostart", "off"};
}

void ProgramCommandLineTest::answerThatCannotBeWrittenFails() {
    QFETCH(QStringList, arguments);
    Launcher launcher(fixture);
    // --autostart off acts on the user's own settings, so the program gets an empty home.
    // XDG_CONFIG_HOME must go too, since it would take precedence over the .config folder below
    // HOME.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    launcher.process().setProcessEnvironment(environment);
    // A full disk: every write fails.
    launcher.process().setStandardOutputFile(QStringLiteral("/dev/full"));
    launcher.process().setArguments(arguments);
    QVERIFY(launcher.start());
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    // 1 is a failure while running, apart from the 2 of a refused command line.
    QCOMPARE(launcher.process().exitCode(), 1);
    const QString said = launcher.standardError();
    // Ending in a line feed and holding just one means exactly one line: the error is reported
    // once, with nothing after it.
    QVERIFY2(said.startsWith("zandrell: write error: ") && said.endsWith(u'\n') &&
                 said.count(u'\n') == 1,
             qPrintable(said));
}

void ProgramCommandLineTest::hiddenWithoutTrayShowsWindow() {
    Launcher launcher(fixture);
    launcher.process().setArguments({QStringLiteral("--hidden")});
    QVERIFY(launcher.start());
    QVERIFY2(!launcher.waitForWindow("Zandrell: Blitz3D").isEmpty(),
             qPrintable(launcher.standardError()));
}

void ProgramCommandLineTest::hiddenWaitsForLateTray() {
    Launcher launcher(fixture);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XEmbed, as in the tray tests.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    launcher.process().setProcessEnvironment(environment);
    launcher.process().setArguments({QStringLiteral("--hidden")});
    QVERIFY(launcher.start());

    // At login the panel may come a moment after the launcher.
    QProcess tray;
    tray.setProcessEnvironment(environment);
    tray.start("trayer",
               {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                "--heighttype", "pixel", "--height", "24", "--transparent", "false"});
    QVERIFY(tray.waitForStarted());
    // Once true it stays true over all the polls below, so a window that one poll saw still fails
    // the test if it has gone by the next.
    bool windowSeen = false;
    // Only the launcher's own visible windows are listed, so the tray's bar does not count. No
    // window: poll again. One of 22 by 22 pixels: the docked icon, done. One of any other size:
    // windowSeen ends the wait at once.
    const bool docked = waitFor([&] {
        const QStringList windows =
            run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(launcher.pid())})
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : windows)
            windowSeen = windowSeen || geometryOf(id).size() != QSize(22, 22);
        return windowSeen || windows.size() == 1;
    });
    // Checked on its own because the wait also succeeds when a window was seen; docked alone would
    // not tell the two apart.
    QVERIFY(!windowSeen);
    QVERIFY(docked);
    // Reached only when the checks hold, as a failed one returns from the test. QProcess's
    // destructor then kills a tray that is still running.
    tray.kill();
    tray.waitForFinished();
}

// The test itself needs no GUI application: the windows belong to the launcher and the tray, which
// are processes of their own.
QTEST_GUILESS_MAIN(ProgramCommandLineTest)
#include "program_command_line_test.moc"
