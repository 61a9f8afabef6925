// zandrell --run, --debug, --exe and --check: refused command lines start nothing; without a
// launcher the command builds by itself, with no display, and exits with the compiler's
// status; beside a running launcher the build is the launcher's, output window and all; a
// launcher that does not answer builds nothing, not even later; garbage on its socket is
// dropped; and vim and Emacs land on the error's file, line and column.
#include "launcher_fixture.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace launcher_fixture;

namespace {

struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the launcher's executable as a command, in `folder`; `withDisplay` false takes every
// display away from it.
Finished runCommand(Launcher& launcher, const QStringList& arguments, bool withDisplay,
                    const QString& folder = QString()) {
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!withDisplay) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
    }
    command.setProcessEnvironment(environment);
    command.setWorkingDirectory(folder.isEmpty() ? launcher.folder() : folder);
    command.start(QDir(launcher.folder()).filePath("zandrell"), arguments);
    if (!command.waitForFinished(60000) || command.exitStatus() != QProcess::NormalExit) {
        command.kill();
        command.waitForFinished();
        return {};
    }
    return {command.exitCode(), QString::fromLocal8Bit(command.readAllStandardOutput()),
            QString::fromLocal8Bit(command.readAllStandardError())};
}

// A source of the test's own, with the stand-in's error in it at line 3, column 9.
QString makeSource(Launcher& launcher, const QString& relative) {
    const QString path = QDir(launcher.folder()).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "Print 1\nPrint 2\nPrint (\n");
    launcher.compiler().setOutput("Compiling...\n\"" + path.toLocal8Bit() +
                                  "\":3:9:3:10:Expecting expression\n");
    launcher.compiler().setExitStatus(255);
    return path;
}

QString editorsForm(const QString& path) {
    return path + QStringLiteral(":3:9: error: Expecting expression\n");
}

} // namespace

class ProgramBuildCommandTest : public QObject {
    Q_OBJECT

private slots:
    void refusalsStartNothing_data();
    void refusalsStartNothing();
    void buildsAloneWithoutADisplay_data();
    void buildsAloneWithoutADisplay();
    void statusOfASignalIs128AndItsNumber();
    void invalidSettingsAreToldAsAtStart();
    void buildsInTheRunningLauncher();
    void aLauncherThatDoesNotAnswerBuildsNothing();
    void aLauncherStoppedDuringTheBuildIsGivenUp();
    void aCompilerThatCannotStartLeavesNoBox();
    void garbageOnTheSocketIsDropped();
    void editorsLandOnTheError();
};

void ProgramBuildCommandTest::refusalsStartNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("two actions") << QStringList{"--run", "--debug"} << 2
                                 << "--run and --debug cannot be asked for at once";
    QTest::newRow("an action and --hidden")
        << QStringList{"--check", "--hidden"} << 2 << "cannot be asked for at once";
    QTest::newRow("two files") << QStringList{"--exe", "a.bb", "b.bb"} << 2
                               << "unexpected argument 'b.bb'";
    QTest::newRow("a file without an action") << QStringList{"a.bb"} << 2 << "'a.bb'";
    QTest::newRow("an unknown option") << QStringList{"--check", "--fast"} << 2 << "'--fast'";
    QTest::newRow("a missing file") << QStringList{"--check", "gone.bb"} << 1
                                    << "gone.bb: there is no such file; nothing was built.";
    QTest::newRow("a folder") << QStringList{"--run", "game"} << 1 << "it is a folder";
}

void ProgramBuildCommandTest::refusalsStartNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(QDir(launcher.folder()).mkdir("game"));
    const Finished finished = runCommand(launcher, arguments, false);
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(finished.out, QString());
    QVERIFY2(finished.err.startsWith("zandrell: ") && finished.err.contains(said),
             qPrintable(finished.err));
    QCOMPARE(launcher.compiler().callCount(), 0);
}

void ProgramBuildCommandTest::buildsAloneWithoutADisplay_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("switches");
    QTest::newRow("--run") << "--run" << QStringList();
    QTest::newRow("--debug") << "--debug" << QStringList{"-d"};
    QTest::newRow("--exe") << "--exe" << QStringList{"-o", "c:\\bin.exe"};
    QTest::newRow("--check") << "--check" << QStringList{"-c"};
}

void ProgramBuildCommandTest::buildsAloneWithoutADisplay() {
    QFETCH(QString, action);
    QFETCH(QStringList, switches);
    Launcher launcher(Launcher::WithStandIn{});
    const QByteArray settings = launcher.settingsFile();
    WriteCounter writes(launcher.folder(), "bcc.cfg");

    // The settings' own source.
    const QString own = QString::fromLatin1(Launcher::sourcePath);
    launcher.compiler().setOutput("\"" + own.toLocal8Bit() + "\":3:9:3:10:Expecting expression\n");
    launcher.compiler().setExitStatus(255);
    Finished finished = runCommand(launcher, {action}, false);
    QCOMPARE(finished.exitCode, 255);
    QCOMPARE(finished.out, editorsForm(own));
    QCOMPARE(launcher.calls().value(0), switches + QStringList{own});

    // A file of the command line, relative to the command's folder, this once.
    const QString source = makeSource(launcher, "my game/sub/main.bb");
    finished = runCommand(launcher, {action, "sub/main.bb"}, false,
                          QDir(launcher.folder()).filePath("my game"));
    QCOMPARE(finished.exitCode, 255);
    QCOMPARE(finished.out, "Compiling...\n" + editorsForm(source));
    QVERIFY2(!finished.out.contains(u'"'), qPrintable(finished.out));
    QCOMPARE(launcher.calls().value(1), switches + QStringList{source});
    QCOMPARE(launcher.compiler().calls().value(1).workingFolder, QFileInfo(source).absolutePath());
    // No resident launcher was started, and the settings are as they were.
    QCOMPARE(launcher.compiler().callCount(), 2);
    QCOMPARE(launcher.settingsFile(), settings);
    QCOMPARE(writes.count(), 0);
}

void ProgramBuildCommandTest::statusOfASignalIs128AndItsNumber() {
    QTemporaryDir dir;
    const QString compiler = dir.filePath("blitzcc");
    QVERIFY(writeFile(compiler, "#!/bin/sh\necho killed soon\nkill -KILL $$\n"));
    QVERIFY(QFile::setPermissions(compiler, QFile::ReadOwner | QFile::ExeOwner));
    Launcher launcher(
        QStringLiteral("%1\n\n\n%2\n1\n").arg(compiler, dir.filePath("main.bb")).toLocal8Bit());
    const Finished finished = runCommand(launcher, {"--check"}, false);
    QCOMPARE(finished.exitCode, 128 + SIGKILL);
    QCOMPARE(finished.out, QStringLiteral("killed soon\n"));
}

void ProgramBuildCommandTest::invalidSettingsAreToldAsAtStart() {
    Launcher launcher(QByteArray("/opt/blitzcc\n"));
    const Finished finished = runCommand(launcher, {"--run"}, false);
    QCOMPARE(finished.exitCode, 1);
    QCOMPARE(finished.out, QString());
    // The file and what is wrong, as the launcher's own start says it.
    QVERIFY2(finished.err.contains(launcher.cfgPath()) && finished.err.contains("5 are needed"),
             qPrintable(finished.err));
}

void ProgramBuildCommandTest::buildsInTheRunningLauncher() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.startAndWaitForWindow());
    const QString source = makeSource(launcher, "game/main.bb");

    const Finished finished = runCommand(launcher, {"--run", source}, true);
    QCOMPARE(finished.exitCode, 255);
    QCOMPARE(finished.out, "Compiling...\n" + editorsForm(source));
    QCOMPARE(launcher.calls(), (QList<QStringList>{{source}}));
    // The launcher's own build: its output window tells of it, with the error's link.
    QVERIFY(!launcher.waitForWindow("Zandrell: compiler output").isEmpty());

    // Its build goes on when the command is gone, as after a key press.
    launcher.compiler().hold();
    QProcess command;
    command.start(QDir(launcher.folder()).filePath("zandrell"), {"--check"});
    QVERIFY(launcher.waitForCalls(2));
    command.kill();
    QVERIFY(command.waitForFinished());
    launcher.compiler().release();
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(launcher.calls().value(1),
             (QStringList{"-c", QString::fromLatin1(Launcher::sourcePath)}));
    QCOMPARE(launcher.process().state(), QProcess::Running);
}

void ProgramBuildCommandTest::aLauncherThatDoesNotAnswerBuildsNothing() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.startAndWaitForWindow());
    QCOMPARE(::kill(static_cast<pid_t>(launcher.pid()), SIGSTOP), 0);
    Finished finished = runCommand(launcher, {"--check"}, true);
    QCOMPARE(::kill(static_cast<pid_t>(launcher.pid()), SIGCONT), 0);
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.err.contains("does not answer; nothing was built"), qPrintable(finished.err));

    // Awake again, it does not build for the command that has gone; it builds the next.
    finished = runCommand(launcher, {"--run"}, true);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(launcher.calls(), (QList<QStringList>{{QString::fromLatin1(Launcher::sourcePath)}}));
}

void ProgramBuildCommandTest::aLauncherStoppedDuringTheBuildIsGivenUp() {
    Launcher launcher(Launcher::WithStandIn{});
    launcher.compiler().setOutput("Compiling...\n");
    launcher.compiler().hold();
    QVERIFY(launcher.startAndWaitForWindow());
    QProcess command;
    command.setWorkingDirectory(launcher.folder());
    command.start(QDir(launcher.folder()).filePath("zandrell"), {"--run"});
    // The build's output has come: the command has heard that the build started.
    QVERIFY(waitFor([&] { return command.peek(64).contains("Compiling..."); }));
    QCOMPARE(::kill(static_cast<pid_t>(launcher.pid()), SIGSTOP), 0);
    const bool ended = command.waitForFinished(patienceMs);
    QCOMPARE(::kill(static_cast<pid_t>(launcher.pid()), SIGCONT), 0);
    if (!ended) {
        command.kill();
        command.waitForFinished();
    }
    QVERIFY2(ended, "the command waits on a stopped launcher");
    QCOMPARE(command.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(command.readAllStandardError());
    QVERIFY2(said.contains("has shown no sign of life") && said.contains("may be stopped"),
             qPrintable(said));
    // The launcher goes on once woken, its build too.
    launcher.compiler().release();
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(runCommand(launcher, {"--check"}, true).exitCode, 0);
}

// A command whose compiler cannot start says why, and leaves nothing on the desktop that
// would refuse the next; a key press still has its box.
void ProgramBuildCommandTest::aCompilerThatCannotStartLeavesNoBox() {
    QTemporaryDir dir;
    const QString compiler = dir.filePath("gone/blitzcc");
    Launcher launcher(QStringLiteral("\r\n%1\r\n\r\n%2\r\n2\r\n")
                          .arg(compiler, dir.filePath("main.bb"))
                          .toLocal8Bit());
    QVERIFY(launcher.startAndWaitForWindow());
    const QString cause = QStringLiteral("Cannot start \"%1\"").arg(compiler);
    for (int command = 1; command <= 2; ++command) {
        const Finished finished = runCommand(launcher, {"--run"}, true);
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.err.contains(cause), qPrintable(finished.err));
    }
    QCOMPARE(run("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                             QString::number(launcher.pid()), "--name", exactName("Qarv Error!")}),
             QString());

    run("xdotool", {"key", "F5"});
    QVERIFY(!launcher.waitForWindow("Qarv Error!").isEmpty());
    // The box open, a command is told of it.
    const Finished finished = runCommand(launcher, {"--check"}, true);
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.err.contains("\"Blitz Path Error\" box is open"), qPrintable(finished.err));
}

void ProgramBuildCommandTest::garbageOnTheSocketIsDropped() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.startAndWaitForWindow());
    const QString socketPath = instanceSocketPath();
    QVERIFY2(QFileInfo::exists(socketPath), qPrintable(socketPath));
    for (const QByteArray& garbage :
         {QByteArray("build 1 run - x\n"), QByteArray("build 9 run - 1\n"),
          QByteArray("build 1 run !!! 99999999999999\n"), QByteArray(70000, 'x'),
          QByteArray("\0\xff\n", 3)}) {
        // The window may be up a moment before the launcher listens; until then the name may
        // still be a killed launcher's of an earlier case.
        QLocalSocket socket;
        const auto connected = [&] {
            socket.abort();
            socket.connectToServer(socketPath);
            return socket.waitForConnected(1000);
        };
        QTRY_VERIFY_WITH_TIMEOUT(connected(), 20000);
        socket.write(garbage);
        QVERIFY(socket.waitForBytesWritten(20000));
        // Dropped: the launcher closes the connection without a build.
        QVERIFY(socket.state() == QLocalSocket::UnconnectedState ||
                socket.waitForDisconnected(20000));
    }
    const Finished finished = runCommand(launcher, {"--run"}, true);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(launcher.compiler().callCount(), 1);
}

// What the build command prints is what vim's :make and Emacs's compilation mode read, with
// their default settings: the file, line and column of the error.
void ProgramBuildCommandTest::editorsLandOnTheError() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString source = makeSource(launcher, "my game/main.bb");
    const QString zandrell = QDir(launcher.folder()).filePath("zandrell");
    const QString folder = QFileInfo(source).absolutePath();
    const QString found = QDir(launcher.folder()).filePath("found");

    // vim: :make runs the command through its shell, so the paths go in single quotes, and
    // the command in one of vim's own strings.
    const auto forShell = [](QString text) { return u'\'' + text.replace("'", "'\\''") + u'\''; };
    const auto quoted = [](QString text) { return u'\'' + text.replace("'", "''") + u'\''; };
    QProcess vim;
    vim.setWorkingDirectory(folder);
    vim.start("vim", {"-Es", "-N", "-u", "NONE", "-i", "NONE",
                      "+let &makeprg = " + quoted(forShell(zandrell) + " --check main.bb"),
                      "+silent make", "+let e = filter(getqflist(), 'v:val.valid')[0]",
                      "+call writefile([fnamemodify(bufname(e.bufnr), ':p') . ':' . e.lnum . ':' "
                      ". e.col . ':' . e.valid], " +
                          quoted(found) + ")",
                      "+qa!"});
    QVERIFY(vim.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(readFile(found)).trimmed(), source + ":3:9:1");

    // Emacs: the output in a compilation buffer, and its first error.
    const Finished finished = runCommand(launcher, {"--check", "main.bb"}, false, folder);
    QCOMPARE(finished.exitCode, 255);
    const QString output = QDir(launcher.folder()).filePath("output");
    QVERIFY(writeFile(output, finished.out.toUtf8()));
    QProcess emacs;
    emacs.setWorkingDirectory(folder);
    emacs.start("emacs",
                {"-Q", "--batch", "--eval",
                 "(progn (require 'compile)"
                 " (with-temp-buffer"
                 "  (insert-file-contents \"" +
                     output +
                     "\")"
                     "  (compilation-mode)"
                     "  (goto-char (point-min))"
                     "  (compilation-next-error 1)"
                     "  (let* ((message (get-text-property (point) 'compilation-message))"
                     "         (place (compilation--message->loc message)))"
                     "    (princ (format \"%s:%s:%s\""
                     "      (expand-file-name (caar (compilation--loc->file-struct place)))"
                     "      (compilation--loc->line place) (compilation--loc->col place))))))"});
    QVERIFY(emacs.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(emacs.readAllStandardOutput()), source + ":3:9");
}

QTEST_MAIN(ProgramBuildCommandTest)
#include "program_build_command_test.moc"
