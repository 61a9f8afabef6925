// One launcher per user and display, with real processes on an X server with a window
// manager and a notification area: a second start only shows the first, a killed first
// leaves nothing that blocks, starts at the same moment leave one launcher, a flood of idle
// connections does not close the door, and without a runtime folder no other user can make
// two launchers run.
#include "launcher_fixture.h"

#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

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
    if (!launcher.process().processEnvironment().isEmpty())
        process->setProcessEnvironment(launcher.process().processEnvironment());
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

// Connections that say nothing, as many as the socket takes of `count`; closed with it.
class IdleConnections {
public:
    IdleConnections(const QString& socketPath, int count) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(),
                    std::min(std::size_t(path.size()), sizeof address.sun_path - 1));
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                fds_.push_back(fd);
            else
                ::close(fd); // the queue is full
        }
    }
    ~IdleConnections() {
        for (const int fd : fds_)
            ::close(fd);
    }
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    std::size_t size() const { return fds_.size(); }

private:
    std::vector<int> fds_;
};

// The environment of a launcher with this runtime folder (null: none), home and TMPDIR.
QProcessEnvironment environmentWith(const QString& runtime, const QString& home,
                                    const QString& temporary = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (runtime.isNull())
        environment.remove("XDG_RUNTIME_DIR");
    else
        environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("HOME", home);
    environment.remove("XDG_CACHE_HOME");
    if (!temporary.isNull())
        environment.insert("TMPDIR", temporary);
    // No session bus of the display's own; the bus library would note one in ~/.dbus.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "-no-bus");
    return environment;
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
    void idleConnectionsLeaveTheDoorOpen();
    void otherUsersFolderInTmpMakesNoSecondLauncher_data();
    void otherUsersFolderInTmpMakesNoSecondLauncher();
    void withoutPrivateFolderRefusesToStart();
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

void ProgramInstanceTest::idleConnectionsLeaveTheDoorOpen() {
    Launcher launcher(fixture);
    QTemporaryDir runtime;
    QTemporaryDir home;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    launcher.process().setProcessEnvironment(environmentWith(runtime.path(), home.path()));
    // Few descriptors, so that the flood reaches the limit soon.
    const QString program = launcher.process().program();
    launcher.process().setProgram("/bin/sh");
    launcher.process().setArguments({"-c", "ulimit -n 64 && exec \"$0\"", program});
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(caption);
    QVERIFY2(!window.isEmpty(), qPrintable(launcher.standardError()));
    QVERIFY(sendToTray(window));
    const QStringList sockets =
        QDir(runtime.path()).entryList({QStringLiteral("*.socket")}, QDir::System);
    QCOMPARE(sockets.size(), 1);
    const QString socket = runtime.filePath(sockets.first());

    // Each waits while the launcher takes them; more than it has descriptors for.
    const IdleConnections idle(socket, 400);
    QVERIFY2(idle.size() > 64, qPrintable(QString::number(idle.size())));
    std::unique_ptr<QProcess> second = startAgain(launcher);
    QVERIFY2(endedWithZero(*second), second->readAllStandardError().constData());
    QTRY_COMPARE_WITH_TIMEOUT(mainWindows(), QStringList{window}, 15000);
    QVERIFY(QFileInfo::exists(socket));

    ::kill(static_cast<pid_t>(launcher.pid()), SIGTERM);
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);
}

void ProgramInstanceTest::otherUsersFolderInTmpMakesNoSecondLauncher_data() {
    QTest::addColumn<bool>("otherOwner"); // else this user's own, but open to every user
    if (::geteuid() == 0)
        QTest::newRow("another user's") << true;
    QTest::newRow("open to all") << false;
}

void ProgramInstanceTest::otherUsersFolderInTmpMakesNoSecondLauncher() {
    QFETCH(bool, otherOwner);
    // Without XDG_RUNTIME_DIR; another user has made the name the launcher would take in the
    // temporary folder first.
    QTemporaryDir temporary;
    QTemporaryDir home;
    const QString planted = temporary.filePath(QStringLiteral("zandrell-%1").arg(::geteuid()));
    QVERIFY(QDir().mkdir(planted));
    QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
    if (otherOwner)
        QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);

    Launcher first(fixture);
    first.process().setProcessEnvironment(environmentWith({}, home.path(), temporary.path()));
    QVERIFY(first.start());
    const QString window = first.waitForWindow(caption);
    QVERIFY2(!window.isEmpty(), qPrintable(first.standardError()));
    std::unique_ptr<QProcess> second = startAgain(first);
    QVERIFY2(endedWithZero(*second), second->readAllStandardError().constData());
    QCOMPARE(mainWindows(), QStringList{window});
    QVERIFY(QDir(planted).isEmpty());

    ::kill(static_cast<pid_t>(first.pid()), SIGTERM);
    QVERIFY(first.waitForExit());
    QCOMPARE(first.process().exitCode(), 0);
}

void ProgramInstanceTest::withoutPrivateFolderRefusesToStart() {
    // No runtime folder, and a home folder that every user may write in: nowhere to keep
    // the lock that another user could not take away.
    QTemporaryDir home;
    QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0777) == 0);
    Launcher launcher(fixture);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    launcher.process().setProcessEnvironment(environmentWith({}, home.path()));
    QVERIFY(launcher.start());
    const QString box = launcher.waitForWindow("Zandrell");
    QVERIFY2(!box.isEmpty(), qPrintable(launcher.standardError()));
    run("xdotool", {"windowactivate", "--sync", box});
    run("xdotool", {"key", "Return"});
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 1);
    const QString said = launcher.standardError();
    QVERIFY2(said.contains("Zandrell cannot make sure that it runs only once: there is no "
                           "XDG_RUNTIME_DIR, and another user may change " +
                           home.path()),
             qPrintable(said));
    QVERIFY(mainWindows().isEmpty());
    QCOMPARE(writes.count(), 0);
}

QTEST_GUILESS_MAIN(ProgramInstanceTest)
#include "program_instance_test.moc"
