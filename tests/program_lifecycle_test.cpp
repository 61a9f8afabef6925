// The whole launcher on a real X server: every way out saves once, start-up errors are clear.
#include "launcher_fixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace launcher_fixture;

namespace {

// Blanks around the number and a sixth line: the saved file keeps the five lines as they
// were, and only them.
const QByteArray fixture = "/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/game.bb\n 2 \nsixth\n";
const QByteArray saved = "/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/game.bb\n 2 \n";

void pressKeys(const QString& window, const QStringList& keys) {
    run("xdotool", {"windowactivate", "--sync", window});
    run("xdotool", QStringList{"key", "--clearmodifiers", "--delay", "100"} + keys);
}

// The 32 x 32 picture among the icons a window carries (_NET_WM_ICON: width, height, then
// the pixels as ARGB, for each size); a null image when it has none.
QImage iconOf(const QString& window) {
    const QStringList values =
        run("xprop", {"-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"})
            .section(" = ", 1)
            .split(", ");
    for (qsizetype at = 0; at + 2 <= values.size();) {
        const int width = values[at].toInt();
        const int height = values[at + 1].toInt();
        if (width <= 0 || height <= 0 || at + 2 + width * height > values.size())
            break;
        if (width == 32 && height == 32) {
            QImage icon(32, 32, QImage::Format_ARGB32);
            for (int i = 0; i < 32 * 32; ++i)
                icon.setPixel(i % 32, i / 32, values[at + 2 + i].toUInt());
            return icon;
        }
        at += 2 + width * height;
    }
    return {};
}

QImage programIcon() {
    return QImage(QStringLiteral(ZANDRELL_ICON)).convertToFormat(QImage::Format_ARGB32);
}

// Waits for the launcher's message box with this caption and presses its OK button; returns
// the icon the box carried, a null image when there was no box.
QImage dismissBox(Launcher& launcher, const QString& caption) {
    const QString box = launcher.waitForWindow(caption);
    if (box.isEmpty())
        return {};
    const QImage icon = iconOf(box);
    pressKeys(box, {"Return"});
    return icon.isNull() ? QImage(1, 1, QImage::Format_ARGB32) : icon;
}

// The launcher's child that keeps the compilers' output pipes read (output_keeper.h), once it
// runs; 0 until then.
qint64 outputKeeperOf(qint64 launcher) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(launcher));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& child : children.readAll().split(' ')) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child)));
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains("--keep-compiler-output"))
            return child.toLongLong();
    }
    return 0;
}

// A process that has ended is gone, or a zombie until whoever took it over reaps it.
bool isRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

class ProgramLifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void everyWayOutSavesOnce_data();
    void everyWayOutSavesOnce();
    void badSettingsFileStopsStartWithClearError_data();
    void badSettingsFileStopsStartWithClearError();
    void folderNamedInAnyBytesHoldsTheSettings_data();
    void folderNamedInAnyBytesHoldsTheSettings();
    void failedSaveAtExitIsReportedAndFileKept_data();
    void failedSaveAtExitIsReportedAndFileKept();
    void withoutNotificationAreaWindowStays();
    void secondSignalWhileSaveFailureIsShownEndsAtOnce_data();
    void secondSignalWhileSaveFailureIsShownEndsAtOnce();
    void nothingRunsOnceShutdownHasBegun();
    void aboutWindowOfACopyKeepsItsSize();
    void browsingWritesNothingOutsideTheSettingsFile();
    void compilerGetsOpenDescriptorsAndDefaultSignals();
    void startedProgramWritesOnAfterTheLauncher_data();
    void startedProgramWritesOnAfterTheLauncher();
    void keeperEndsThoughWhatTheBuildLeftHoldsItsOutput();
    void outsideEditIsFollowedAndNeverWrittenOver_data();
    void outsideEditIsFollowedAndNeverWrittenOver();
};

void ProgramLifecycleTest::everyWayOutSavesOnce_data() {
    QTest::addColumn<QString>("wayOut");
    for (const char* way : {"close box", "File > Exit", "SIGTERM", "SIGHUP", "SIGINT"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void ProgramLifecycleTest::everyWayOutSavesOnce() {
    QFETCH(QString, wayOut);

    Launcher launcher(fixture);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow("Zandrell: Blitz3D");
    QVERIFY2(!window.isEmpty(), qPrintable(launcher.standardError()));
    QCOMPARE(writes.count(), 0);

    if (wayOut == "close box")
        run("wmctrl", {"-i", "-c", window});
    else if (wayOut == "File > Exit")
        pressKeys(window, {"alt+f", "x"});
    else
        ::kill(static_cast<pid_t>(launcher.pid()), wayOut == "SIGTERM"  ? SIGTERM
                                                   : wayOut == "SIGHUP" ? SIGHUP
                                                                        : SIGINT);

    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(launcher.settingsFile(), saved);
}

void ProgramLifecycleTest::badSettingsFileStopsStartWithClearError_data() {
    QTest::addColumn<QString>("kind");       // what bears the name bcc.cfg
    QTest::addColumn<QByteArray>("content"); // of the file
    QTest::addColumn<QString>("message");    // %1: the file's full path

    QTest::newRow("no file") << "nothing" << QByteArray()
                             << "Cannot read the settings file \"%1\": no such file.";
    QTest::newRow("three lines") << "file" << QByteArray("a\r\nb\r\nc\r\n")
                                 << "The settings file \"%1\" is not valid: the file has 3 lines, "
                                    "5 are needed.";
    QTest::newRow("line 5 not a number")
        << "file" << QByteArray("a\r\nb\r\nc\r\nd\r\nabc\r\n")
        << "The settings file \"%1\" is not valid: line 5 \"abc\" is not a whole number from "
           "-32768 to 32767.";
    // Opened as a file, a pipe would wait for a writer for ever.
    QTest::newRow("named pipe") << "pipe" << QByteArray()
                                << "Cannot read the settings file \"%1\": it is not a regular "
                                   "file.";
}

void ProgramLifecycleTest::badSettingsFileStopsStartWithClearError() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    Launcher launcher(kind == "file" ? content : QByteArray());
    if (kind == "pipe")
        QCOMPARE(mkfifo(QFile::encodeName(launcher.cfgPath()).constData(), 0644), 0);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QVERIFY(launcher.start());
    // The program's own icon, not the generic one: there is no window yet to take it from.
    QCOMPARE(dismissBox(launcher, "Zandrell"), programIcon());
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 1);
    QCOMPARE(launcher.standardError().count("zandrell: " + message.arg(launcher.cfgPath()) + "\n"),
             1);
    QCOMPARE(writes.count(), 0);
    QCOMPARE(QFileInfo::exists(launcher.cfgPath()), kind != "nothing");
    if (kind == "file")
        QCOMPARE(launcher.settingsFile(), content);
}

void ProgramLifecycleTest::folderNamedInAnyBytesHoldsTheSettings_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown"); // as messages name it
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00E9");
    // A zip made on Windows, unpacked on Linux: no QString names the folder.
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9") << QStringLiteral("caf\\xE9");
}

void ProgramLifecycleTest::folderNamedInAnyBytesHoldsTheSettings() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);

    Launcher launcher(fixture, Launcher::InFolderNamed{name});
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QVERIFY(launcher.startAndWaitForWindow());
    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(launcher.settingsFile(), saved);

    // Where it is missing, the message names the file as it is.
    QVERIFY(QFile::remove(launcher.cfgPath()));
    QVERIFY(launcher.start());
    QVERIFY(!dismissBox(launcher, "Zandrell").isNull());
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 1);
    const QString said = launcher.standardError();
    QVERIFY2(said.contains(QStringLiteral("/%1/bcc.cfg\": no such file.").arg(shown)),
             qPrintable(said));
}

void ProgramLifecycleTest::failedSaveAtExitIsReportedAndFileKept_data() {
    QTest::addColumn<bool>("sizeLimit"); // else the file is read-only
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << false << "the file is read-only.";
    // The system would end the launcher with SIGXFSZ at the first byte past the limit.
    QTest::newRow("file size limit") << true << "File too large.";
}

void ProgramLifecycleTest::failedSaveAtExitIsReportedAndFileKept() {
    QFETCH(bool, sizeLimit);
    QFETCH(QString, reason);

    Launcher launcher(fixture);
    if (sizeLimit) {
        launcher.process().setChildProcessModifier([] {
            const rlimit limit{16, 16};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    } else {
        QVERIFY(QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner | QFile::ReadGroup));
    }
    QVERIFY(launcher.start());
    QVERIFY(!launcher.waitForWindow("Zandrell: Blitz3D").isEmpty());
    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);

    QCOMPARE(dismissBox(launcher, "Zandrell"), programIcon());
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 1);
    QVERIFY(launcher.standardError().contains("Cannot save the settings file \"" +
                                              launcher.cfgPath() + "\": " + reason));
    QCOMPARE(launcher.settingsFile(), fixture);
}

void ProgramLifecycleTest::withoutNotificationAreaWindowStays() {
    // This display has no tray host: hiding the window would leave nothing to click.
    Launcher launcher(fixture);
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow("Zandrell: Blitz3D");
    QVERIFY(!window.isEmpty());
    pressTrayButton(window);
    QCOMPARE(dismissBox(launcher, "Zandrell"), programIcon());
    QVERIFY(!launcher.waitForWindow("Zandrell: Blitz3D").isEmpty());
    QCOMPARE(launcher.process().state(), QProcess::Running);
}

void ProgramLifecycleTest::secondSignalWhileSaveFailureIsShownEndsAtOnce_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void ProgramLifecycleTest::secondSignalWhileSaveFailureIsShownEndsAtOnce() {
    QFETCH(int, signal);

    Launcher launcher(fixture);
    QVERIFY(QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(launcher.start());
    QVERIFY(!launcher.waitForWindow("Zandrell: Blitz3D").isEmpty());
    ::kill(static_cast<pid_t>(launcher.pid()), signal);
    // The box saying the settings could not be saved waits for the user; the session does not.
    QVERIFY(!launcher.waitForWindow("Zandrell").isEmpty());
    ::kill(static_cast<pid_t>(launcher.pid()), signal);

    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 1);
    QCOMPARE(launcher.settingsFile(), fixture);
}

void ProgramLifecycleTest::nothingRunsOnceShutdownHasBegun() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(launcher.startAndWaitForWindow());
    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    // While the box saying the settings could not be saved waits for OK, the keys start
    // nothing; they reach the launcher before the Enter that closes the box.
    const QString box = launcher.waitForWindow("Zandrell");
    QVERIFY(!box.isEmpty());
    run("xdotool", {"key", "F5", "F6", "F7"});
    pressKeys(box, {"Return"});
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 1);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(launcher.calls(), QList<QStringList>());
}

void ProgramLifecycleTest::aboutWindowOfACopyKeepsItsSize() {
    // bcc.cfg beside the program, where it always was: the About window as it was designed.
    Launcher launcher(fixture);
    QVERIFY(launcher.startAndWaitForWindow());
    pressKeys(launcher.window(), {"alt+h", "o"});
    const QString about = launcher.waitForWindow("About Zandrell v1.0 by Orvekin");
    QVERIFY(!about.isEmpty());
    QCOMPARE(geometryOf(about).size(), QSize(312, 88));
    QCOMPARE(iconOf(about), programIcon());
}

void ProgramLifecycleTest::browsingWritesNothingOutsideTheSettingsFile() {
    Launcher launcher(fixture);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    // A desktop has a session bus; without one, the bus library would start one for the
    // display and note its address in ~/.dbus.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "-no-bus");
    launcher.process().setProcessEnvironment(environment);
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow("Zandrell: Blitz3D");
    QVERIFY(!window.isEmpty());

    // The source's browse button: 17 x 17 pixels at 296, 108 below the menu bar, clicked
    // relative to the window in the same call, wherever the window manager has put it.
    const int menuBarHeight = geometryOf(window).height() - 165;
    run("xdotool", {"mousemove", "0", "0"});
    run("xdotool", {"mousemove", "--window", window, "--sync", "304",
                    QString::number(menuBarHeight + 116), "click", "1"});
    QString dialog;
    QVERIFY(waitFor([&] {
        const QStringList windows =
            run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(launcher.pid())})
                .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& id : windows) {
            if (id.toULongLong() != window.toULongLong())
                dialog = id;
        }
        return !dialog.isEmpty();
    }));
    const QString picked = launcher.folder() + "/picked.bb";
    run("xdotool", {"windowactivate", "--sync", dialog});
    run("xdotool", {"type", "--delay", "20", picked});
    run("xdotool", {"key", "Return"});
    QVERIFY(waitFor([&] { return launcher.settingsFile().contains(picked.toLocal8Bit()); }));
    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);

    QStringList written;
    QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        written << entries.next();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(", ")));
}

void ProgramLifecycleTest::compilerGetsOpenDescriptorsAndDefaultSignals() {
    Launcher launcher(Launcher::WithStandIn{});
    // Started from a parent that closed 0 to 2 and ignored what shells and daemons ignore.
    const QString program = launcher.process().program();
    launcher.process().setProgram("/bin/sh");
    launcher.process().setArguments(
        {"-c", "trap '' URG VTALRM PROF WINCH IO PWR PIPE HUP; exec \"$0\" <&- >&- 2>&-", program});
    QVERIFY(launcher.startAndWaitForWindow());
    run("xdotool", {"key", "F5"});
    QVERIFY(launcher.waitForCalls(1));

    const StandInCall call = launcher.compiler().calls().constFirst();
    QCOMPARE(call.openDescriptors, QStringLiteral("012"));
    // glibc's posix_spawn keeps its two internal signals (32 and 33) ignored in the child.
    const quint64 glibcInternal = (quint64{1} << 31) | (quint64{1} << 32);
    QCOMPARE(call.ignoredSignals & ~glibcInternal, quint64{0});
    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    QVERIFY(launcher.waitForExit());
}

void ProgramLifecycleTest::startedProgramWritesOnAfterTheLauncher_data() {
    QTest::addColumn<QString>("wayOut");
    QTest::addColumn<bool>("keeperReplaced"); // someone ended the keeper before the build
    QTest::newRow("SIGKILL") << "SIGKILL" << false;
    QTest::newRow("File > Exit") << "File > Exit" << false;
    QTest::newRow("SIGKILL, the keeper replaced") << "SIGKILL" << true;
}

void ProgramLifecycleTest::startedProgramWritesOnAfterTheLauncher() {
    QFETCH(QString, wayOut);
    QFETCH(bool, keeperReplaced);

    // A game that prints a line every 100 ms for two seconds, started by F5.
    Launcher launcher(Launcher::WithStandIn{});
    constexpr int lines = 20;
    launcher.compiler().writeLines(lines);
    QVERIFY(launcher.startAndWaitForWindow());
    qint64 keeper = 0;
    QVERIFY2(waitFor([&] { return (keeper = outputKeeperOf(launcher.pid())) != 0; }),
             "no keeper of the compilers' output was started");
    if (keeperReplaced) {
        // The pipe kept ready for the build reaches the new keeper.
        const qint64 first = keeper;
        ::kill(static_cast<pid_t>(first), SIGKILL);
        QVERIFY2(waitFor([&] {
                     keeper = outputKeeperOf(launcher.pid());
                     return keeper != 0 && keeper != first;
                 }),
                 "the keeper was not started again");
    }
    run("xdotool", {"key", "F5"});
    QVERIFY(launcher.waitForCalls(1));
    QVERIFY(waitFor([&] { return launcher.compiler().linesWritten().size() >= 2; }));

    if (wayOut == "SIGKILL")
        ::kill(static_cast<pid_t>(launcher.pid()), SIGKILL);
    else
        pressKeys(launcher.window(), {"alt+f", "x"});
    QVERIFY(launcher.waitForExit());
    QVERIFY(launcher.waitUntilNoCompilerRuns());

    // Every line written, to the end; then the keeper is gone too.
    const QString pid = QString::number(launcher.compiler().calls().constFirst().pid);
    QStringList expected;
    for (int n = 1; n <= lines; ++n)
        expected << pid + u' ' + QString::number(n);
    expected << pid + QStringLiteral(" end");
    QCOMPARE(launcher.compiler().linesWritten(), expected);
    QVERIFY(waitFor([&] { return !isRunning(keeper); }));
}

// A build that leaves a service behind holding its output (as the first build through wine
// leaves wine's services, which stay up while the prefix is used): once the build and the
// launcher have ended, the keeper of the output ends too, and the service goes on.
void ProgramLifecycleTest::keeperEndsThoughWhatTheBuildLeftHoldsItsOutput() {
    QTemporaryDir dir;
    const QString servicePid = dir.filePath("service.pid");
    const QString compiler = dir.filePath("blitzcc");
    // The service: a session of its own, the build's output and errors as its own.
    QVERIFY(writeFile(compiler, "#!/bin/sh\necho building\nsetsid sh -c 'echo $$ >\"$1\"; exec "
                                "sleep 600' sh '" +
                                    servicePid.toLocal8Bit() + "' &\n"));
    QVERIFY(QFile::setPermissions(compiler, QFile::ReadOwner | QFile::ExeOwner));
    Launcher launcher(
        QStringLiteral("%1\n\n\n%2\n1\n").arg(compiler, dir.filePath("main.bb")).toLocal8Bit());
    QVERIFY(launcher.startAndWaitForWindow(QStringLiteral("Zandrell: Blitz2D")));
    qint64 keeper = 0;
    QVERIFY2(waitFor([&] { return (keeper = outputKeeperOf(launcher.pid())) != 0; }),
             "no keeper of the compilers' output was started");
    run("xdotool", {"key", "F5"});
    qint64 service = 0;
    QVERIFY(waitFor([&] { return (service = readFile(servicePid).trimmed().toLongLong()) > 0; }));
    const auto endService =
        qScopeGuard([service] { ::kill(static_cast<pid_t>(service), SIGKILL); });
    // The build has ended: no shell runs the compiler's script any more.
    QVERIFY(waitFor([&] {
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        return std::none_of(pids.begin(), pids.end(), [&](const QString& pid) {
            return readFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
                .contains(compiler.toLocal8Bit());
        });
    }));

    ::kill(static_cast<pid_t>(launcher.pid()), SIGKILL);
    QVERIFY(launcher.waitForExit());
    QVERIFY2(waitFor([&] { return !isRunning(keeper); }),
             "the keeper stayed for the service's hold on the build's output");
    QVERIFY(isRunning(service));
}

void ProgramLifecycleTest::outsideEditIsFollowedAndNeverWrittenOver_data() {
    QTest::addColumn<QStringList>("ways");        // how each edit reaches the file
    QTest::addColumn<QList<QByteArray>>("edits"); // what another program writes, in turn
    QTest::addColumn<QStringList>("seen");        // the caption that shows it, or what is told
    QTest::addColumn<bool>("failedSaveFirst");    // a change in the window could not be saved
    QTest::addColumn<QByteArray>("kept");         // the launcher's settings beside the file

    const QByteArray blitz2d = "/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/edited.bb\n1\n";
    const QByteArray blitzPlus = "/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/again.bb\n3\n";
    QTest::newRow("rewritten in place")
        << QStringList{"in place"} << QList<QByteArray>{blitz2d} << QStringList{"Zandrell: Blitz2D"}
        << false << QByteArray();
    // The watch of the old file ends with it: the next edit in place must still be seen.
    QTest::newRow("renamed over it, then rewritten in place")
        << QStringList{"renamed", "in place"} << QList<QByteArray>{blitz2d, blitzPlus}
        << QStringList{"Zandrell: Blitz2D", "Zandrell: BlitzPlus"} << false << QByteArray();
    QTest::newRow("not valid") << QStringList{"renamed"} << QList<QByteArray>{"x\n"}
                               << QStringList{"is not valid now: the file has 1 line, 5 are "
                                              "needed. It is left as that program wrote it"}
                               << false << QByteArray();
    // Whether the watch or the end's own save sees it first, it stays.
    QTest::newRow("edited just before the end")
        << QStringList{"in place"} << QList<QByteArray>{blitz2d} << QStringList{""} << false
        << QByteArray();
    // Blitz2D picked in the window while the file was read-only; then the file is edited.
    QTest::newRow("edited while a change was unsaved")
        << QStringList{"in place"} << QList<QByteArray>{blitzPlus}
        << QStringList{"Zandrell: BlitzPlus"} << true
        << QByteArray("/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/game.bb\n1\n");
}

void ProgramLifecycleTest::outsideEditIsFollowedAndNeverWrittenOver() {
    QFETCH(QStringList, ways);
    QFETCH(QList<QByteArray>, edits);
    QFETCH(QStringList, seen);
    QFETCH(bool, failedSaveFirst);
    QFETCH(QByteArray, kept);

    Launcher launcher("/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/game.bb\n2\n");
    QVERIFY(launcher.startAndWaitForWindow());
    if (failedSaveFirst) {
        QVERIFY(QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner));
        pressKeys(launcher.window(), {"space"}); // the focused Blitz2D button
        QVERIFY(!launcher.waitForWindow("Zandrell: Blitz2D").isEmpty());
        QVERIFY(waitFor([&] { return launcher.standardError().contains("read-only"); }));
        QVERIFY(QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner | QFile::WriteOwner));
    }

    for (qsizetype i = 0; i < edits.size(); ++i) {
        if (ways[i] == "renamed") {
            // As many editors save: a new file beside the old one, renamed over it.
            const QString swap = launcher.folder() + "/.bcc.cfg.swp";
            QVERIFY(writeFile(swap, edits[i]));
            QVERIFY(::rename(QFile::encodeName(swap).constData(),
                             QFile::encodeName(launcher.cfgPath()).constData()) == 0);
        } else {
            QVERIFY(writeFile(launcher.cfgPath(), edits[i]));
        }
        if (seen[i].isEmpty())
            continue;
        if (seen[i].startsWith("Zandrell: "))
            QVERIFY2(!launcher.waitForWindow(seen[i]).isEmpty(),
                     qPrintable(launcher.standardError()));
        else
            QVERIFY2(waitFor([&] { return launcher.standardError().contains(seen[i]); }),
                     qPrintable(launcher.standardError()));
    }

    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(launcher.settingsFile(), edits.constLast());
    QCOMPARE(readFile(launcher.cfgPath() + ".launcher"), kept);
}

QTEST_GUILESS_MAIN(ProgramLifecycleTest)
#include "program_lifecycle_test.moc"
