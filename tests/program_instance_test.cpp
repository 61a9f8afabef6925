// One launcher per user and display, with real processes on an X server with a window
// manager and a notification area: a second start only shows the first, a killed first
// leaves nothing that blocks, and starts at the same moment leave one launcher.
#include "launcher_fixture.h"

#include <QTest>

#include <csignal>
#include <memory>

using namespace launcher_fixture;

namespace {

const QByteArray fixture = "/opt/b2d/blitzcc\r\n/opt/b3d/blitzcc\r\n\r\n/home/me/game.bb\r\n1\r\n";
const QString caption = QStringLiteral("Zandrell: Blitz2D");

// The visible windows with the launcher's caption, of any process.
QStringList mainWindows() {
    return run("xdotool", {"search", "--all", "--onlyvisible", "--name", exactName(caption)})
        .split(u'\n', Qt::SkipEmptyParts);
}

QString activeWindow() {
    return run("xdotool", {"getactivewindow"});
}

// Another start of the launcher's own copy, in its folder.
std::unique_ptr<QProcess> startAgain(Launcher& launcher, const QStringList& arguments = {}) {
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(launcher.folder());
    process->start(QDir(launcher.folder()).filePath(QStringLiteral("zandrell")), arguments);
    return process;
}

bool endedWithZero(QProcess& process) {
    // waitForFinished() is false for a process that has already ended.
    return (process.state() == QProcess::NotRunning || process.waitForFinished(30000)) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool sendToTray(const QString& window) {
    pressTrayButton(window);
    return waitFor([&] { return !mainWindows().contains(window); });
}

} // namespace

class ProgramInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartShowsHiddenFirstAndEnds();
    void startAfterKilledFirstRunsNormally();
    void simultaneousStartsLeaveOne_data();
    void simultaneousStartsLeaveOne();
    void hiddenStartWaitsInTray();
};

void ProgramInstanceTest::secondStartShowsHiddenFirstAndEnds() {
    Launcher first(fixture);
    WriteCounter writes(first.folder(), "bcc.cfg");
    QVERIFY(first.start());
    const QString window = first.waitForWindow(caption);
    QVERIFY2(!window.isEmpty(), qPrintable(first.standardError()));
    QVERIFY(sendToTray(window));

    // Something else has the focus meanwhile.
    run("xdotool", {"mousemove", "--sync", "5", "5"});
    std::unique_ptr<QProcess> second = startAgain(first);
    QVERIFY(endedWithZero(*second));
    // Not a word about keys held by another program: the second never reached for them.
    QCOMPARE(QString::fromLocal8Bit(second->readAllStandardError()), QString());

    QTRY_COMPARE_WITH_TIMEOUT(mainWindows(), QStringList{window}, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 15000);
    QCOMPARE(writes.count(), 0);

    ::kill(static_cast<pid_t>(first.pid()), SIGTERM);
    QVERIFY(first.waitForExit());
    QCOMPARE(first.process().exitCode(), 0);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(first.settingsFile(), fixture);
}

void ProgramInstanceTest::startAfterKilledFirstRunsNormally() {
    Launcher launcher(fixture);
    QVERIFY(launcher.start());
    QVERIFY(!launcher.waitForWindow(caption).isEmpty());
    ::kill(static_cast<pid_t>(launcher.pid()), SIGKILL);
    QVERIFY(launcher.waitForExit());

    // What the killed one left behind neither stops the next start...
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(caption);
    const QString said = launcher.standardError();
    QVERIFY2(!window.isEmpty(), qPrintable(said));
    QCOMPARE(said, QString());

    // ...nor keeps a later start from finding it.
    QVERIFY(sendToTray(window));
    std::unique_ptr<QProcess> later = startAgain(launcher);
    QVERIFY(endedWithZero(*later));
    QTRY_COMPARE_WITH_TIMEOUT(mainWindows(), QStringList{window}, 15000);
}

void ProgramInstanceTest::simultaneousStartsLeaveOne_data() {
    QTest::addColumn<int>("starts");
    QTest::newRow("two") << 2;
    QTest::newRow("four") << 4;
}

void ProgramInstanceTest::simultaneousStartsLeaveOne() {
    QFETCH(int, starts);
    Launcher launcher(fixture);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < starts; ++i)
        processes.push_back(startAgain(launcher));

    // All but one end at once; the one left is the launcher, with one window.
    QProcess* survivor = nullptr;
    QVERIFY(waitFor(
        [&] {
            int running = 0;
            for (auto& process : processes) {
                if (process->state() != QProcess::NotRunning) {
                    ++running;
                    survivor = process.get();
                }
            }
            return running == 1 && mainWindows().size() == 1;
        },
        30000));
    for (auto& process : processes) {
        if (process.get() != survivor)
            QVERIFY2(endedWithZero(*process), process->readAllStandardError().constData());
    }
    QCOMPARE(survivor->state(), QProcess::Running);

    ::kill(static_cast<pid_t>(survivor->processId()), SIGTERM);
    QVERIFY(endedWithZero(*survivor));
    QCOMPARE(writes.count(), 1);
}

void ProgramInstanceTest::hiddenStartWaitsInTray() {
    Launcher launcher(fixture);
    launcher.process().setArguments({QStringLiteral("--hidden")});
    QVERIFY(launcher.start());
    // Its icon docks in the tray: a visible window of the tray's icon size.
    QVERIFY(waitFor([&] {
        const QStringList windows =
            run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(launcher.pid())})
                .split(u'\n', Qt::SkipEmptyParts);
        return windows.size() == 1 && geometryOf(windows.first()).size() == QSize(22, 22);
    }));
    QVERIFY(mainWindows().isEmpty());

    // And the window comes back as from any stay in the tray.
    std::unique_ptr<QProcess> second = startAgain(launcher);
    QVERIFY(endedWithZero(*second));
    QTRY_COMPARE_WITH_TIMEOUT(mainWindows().size(), 1, 15000);
}

QTEST_GUILESS_MAIN(ProgramInstanceTest)
#include "program_instance_test.moc"
