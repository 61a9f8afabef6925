// zandrell --run, --debug, --exe and --check: refused command lines start nothing; without a
// launcher the command builds by itself, with no display, and exits with the compiler's
// status, and a run under wine without the runtime's font says so first; beside a running
// launcher the build is the launcher's, output window and all; a launcher that does not answer
// builds nothing, not even later; garbage on its socket is dropped; error lines go to stderr
// and the rest to stdout, all of it, in order in a terminal; and vim, Emacs and Kate, run with
// the editors page's lines, land on the error's file, line and column (Geany on its line), also for
// an included file, and on no other file.
#include "editor_probe.h"
#include "launcher_fixture.h"

#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// The stand-in set-up with `source` as the settings' source.
void setSource(Launcher& launcher, const QString& source) {
    writeFile(launcher.cfgPath(), QStringLiteral("/nowhere/blitz2d\n%1\n\n%2\n2\n")
                                      .arg(launcher.compiler().path(), source)
                                      .toLocal8Bit());
}

// What the editors page (docs/editors.md) gives for an editor: the first command in backticks of
// its item.
QString editorsPageCommand(const QString& editor) {
    const QString page = QString::fromUtf8(readFile(QStringLiteral(ZANDRELL_EDITORS_PAGE)));
    const qsizetype item = page.indexOf(QStringLiteral("- **%1**:").arg(editor));
    if (item < 0)
        return {};
    const qsizetype start = page.indexOf(u'`', item) + 1;
    return page.mid(start, page.indexOf(u'`', start) - start);
}

// The editors find the command as the README names it.
QProcessEnvironment withCommandOnPath(Launcher& launcher) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", launcher.folder() + u':' + environment.value("PATH"));
    return environment;
}

// vim's :make while it edits `file` in `folder`, after the Ex commands `settings`: the valid
// entries of its error list, each "file:line:column".
QStringList vimErrors(Launcher& launcher, const QString& folder, const QString& file,
                      const QStringList& settings) {
    const QString found = QDir(launcher.folder()).filePath("found");
    QFile::remove(found);
    const auto quoted = [](QString text) { return u'\'' + text.replace("'", "''") + u'\''; };
    QStringList arguments{"-Es", "-N", "-u", "NONE", "-i", "NONE", file};
    for (const QString& setting : settings)
        arguments << u'+' + setting;
    arguments << "+silent make"
              << "+call writefile(map(filter(getqflist(), 'v:val.valid'), "
                 "'fnamemodify(bufname(v:val.bufnr), \":p\") . \":\" . v:val.lnum . \":\" . "
                 "v:val.col'), " +
                     quoted(found) + ")"
              << "+qa!";
    QProcess vim;
    vim.setProcessEnvironment(withCommandOnPath(launcher));
    vim.setWorkingDirectory(folder);
    vim.start("vim", arguments);
    if (!vim.waitForFinished(60000))
        return {QStringLiteral("vim did not end")};
    return QString::fromUtf8(readFile(found)).split(u'\n', Qt::SkipEmptyParts);
}

// Emacs's M-x compile of `command` in `folder`: the places of the errors it finds, each
// "file:line:column".
QStringList emacsErrors(Launcher& launcher, const QString& folder, const QString& command) {
    QProcess emacs;
    emacs.setProcessEnvironment(withCommandOnPath(launcher));
    emacs.setWorkingDirectory(folder);
    QString literal = command;
    literal.replace("\\", "\\\\").replace("\"", "\\\"");
    emacs.start("emacs",
                {"-Q", "--batch", "--eval",
                 "(progn (require 'compile)"
                 " (let ((buffer (compile \"" +
                     literal +
                     "\")))"
                     "  (while (process-live-p (get-buffer-process buffer))"
                     "   (accept-process-output nil 0.1))"
                     "  (with-current-buffer buffer"
                     "   (goto-char (point-min))"
                     "   (condition-case nil"
                     "    (while t"
                     "     (compilation-next-error 1)"
                     "     (let ((place (compilation--message->loc"
                     "                   (get-text-property (point) 'compilation-message))))"
                     "      (princ (format \"%s:%s:%s\\n\""
                     "       (expand-file-name (caar (compilation--loc->file-struct place)))"
                     "       (compilation--loc->line place) (compilation--loc->col place)))))"
                     "    (error nil)))))"});
    if (!emacs.waitForFinished(60000))
        return {QStringLiteral("emacs did not end")};
    return QString::fromUtf8(emacs.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs the command on a terminal of its own (a pseudo-terminal, as in a terminal window) and
// returns all that the terminal received, or nothing when it did not end.
std::optional<QByteArray> runInTerminal(Launcher& launcher, const QStringList& arguments,
                                        const QString& folder) {
    const QByteArray program = QFile::encodeName(QDir(launcher.folder()).filePath("zandrell"));
    const QByteArray workingFolder = QFile::encodeName(folder);
    QList<QByteArray> argumentBytes{program};
    for (const QString& argument : arguments)
        argumentBytes << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        if (::chdir(workingFolder.constData()) == 0)
            ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    QByteArray received;
    bool ended = false;
    for (;;) {
        pollfd readable{terminal, POLLIN, 0};
        const int ready = ::poll(&readable, 1, patienceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t length = ::read(terminal, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // Once the command and all it started have closed the terminal, reads fail (EIO).
        if (length <= 0) {
            ended = true;
            break;
        }
        received.append(buffer, length);
    }
    if (!ended)
        ::kill(pid, SIGKILL);
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ended)
        return std::nullopt;
    return received;
}

// Starts the command in `folder` with these descriptors as its stdout and stderr.
pid_t startWithOutputs(Launcher& launcher, const QStringList& arguments, const QString& folder,
                       int output, int error) {
    const QByteArray program = QFile::encodeName(QDir(launcher.folder()).filePath("zandrell"));
    const QByteArray workingFolder = QFile::encodeName(folder);
    QList<QByteArray> argumentBytes{program};
    for (const QString& argument : arguments)
        argumentBytes << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(output, 1) == 1 && ::dup2(error, 2) == 2 &&
            ::chdir(workingFolder.constData()) == 0)
            ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Whether the process waits in a write to its stderr.
bool waitsWritingStderr(pid_t pid) {
    const QList<QByteArray> call =
        readFile(QStringLiteral("/proc/%1/syscall").arg(pid)).trimmed().split(' ');
    return call.size() > 1 && call[0].toLong() == SYS_write &&
           call[1].toULongLong(nullptr, 16) == 2;
}

QByteArray readToEnd(int fd) {
    QByteArray all;
    char buffer[4096];
    ssize_t length;
    while ((length = ::read(fd, buffer, sizeof buffer)) > 0 || (length < 0 && errno == EINTR))
        all.append(buffer, std::max<ssize_t>(length, 0));
    return all;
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
    void aRunThroughWineSaysFirstThatTheFontIsMissing();
    void invalidSettingsAreToldAsAtStart();
    void buildsInTheRunningLauncher();
    void aLauncherThatDoesNotAnswerBuildsNothing();
    void aLauncherStoppedDuringTheBuildIsGivenUp();
    void aCompilerThatCannotStartLeavesNoBox();
    void garbageOnTheSocketIsDropped();
    void editorsLandOnTheError();
    void allOfTheOutputComesAndItsError_data();
    void allOfTheOutputComesAndItsError();
    void bothStreamsKeepTheirOrderInATerminal_data();
    void bothStreamsKeepTheirOrderInATerminal();
    void anErrorLineWaitsForRoomOnStderr();
    void katesLineFillsItsErrorList();
    void vimLinesOfTheEditorsPageTakeTheErrorAlone();
    void anIncludedFileBuildsTheProgram_data();
    void anIncludedFileBuildsTheProgram();
    void aNameThatHoldsAPlaceLeadsToNoOtherFile();
    void geanyLandsOnTheErrorsLine();
};

void ProgramBuildCommandTest::refusalsStartNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("two actions") << QStringList{"--run", "--debug"} << 2
                                 << "--run and --debug cannot be asked for at once";
    QTest::newRow("an action and --hidden")
        << QStringList{"--check", "--hidden"} << 2 << "cannot be asked for at once";
    QTest::newRow("the language server and a build")
        << QStringList{"--lsp", "--check"} << 2 << "--lsp and --check cannot be asked for at once";
    QTest::newRow("the language server and a file")
        << QStringList{"--lsp", "a.bb"} << 2 << "unexpected argument 'a.bb'";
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
    QCOMPARE(finished.out, QString());
    QCOMPARE(finished.err, editorsForm(own));
    QCOMPARE(launcher.calls().value(0), switches + QStringList{own});

    // A file of the command line, relative to the command's folder, this once.
    const QString source = makeSource(launcher, "my game/sub/main.bb");
    finished = runCommand(launcher, {action, "sub/main.bb"}, false,
                          QDir(launcher.folder()).filePath("my game"));
    QCOMPARE(finished.exitCode, 255);
    QCOMPARE(finished.out, "Compiling...\n");
    QCOMPARE(finished.err, editorsForm(source));
    QVERIFY2(!finished.err.contains(u'"'), qPrintable(finished.err));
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

// Under wine without coure.fon in the prefix, every Blitz3D program waits on the runtime's
// error box: the command says so, and how to copy the font, before the program starts; then
// it waits for the program (a wine of the test's own that runs on until released) and ends
// with it. The command it gives copies the font, and the next run says nothing of it.
void ProgramBuildCommandTest::aRunThroughWineSaysFirstThatTheFontIsMissing() {
    if (QStringLiteral(STAND_IN_COMPILER_WIN).isEmpty())
        QSKIP("the Windows stand-in needs i686-w64-mingw32-g++ (scripts/install-deps.sh test)");
    QTemporaryDir dir;
    const StandInCompiler wine(dir.filePath("wine bin"), "wine");
    wine.setOutput("Executing...\n");
    wine.setExitStatus(3);
    wine.hold();
    const QString prefix = dir.filePath("my prefix");
    QVERIFY(QDir().mkpath(prefix + "/drive_c/windows/Fonts") &&
            QDir().mkpath(prefix + "/dosdevices"));
    QVERIFY(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
    QVERIFY(QFile::link("/", prefix + "/dosdevices/z:"));
    const StandInCompiler compiler(dir.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   STAND_IN_COMPILER_WIN);
    const QString source = dir.filePath("main.bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    Launcher launcher(QStringLiteral("/nowhere/blitz2d\r\n%1\r\n\r\n%2\r\n2\r\n")
                          .arg(compiler.path(), source)
                          .toLocal8Bit());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("PATH", wine.path().section(u'/', 0, -2) + u':' + environment.value("PATH"));
    environment.insert("WINEPREFIX", prefix);
    QProcess command;
    command.setProcessEnvironment(environment);
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(QDir(launcher.folder()).filePath("zandrell"), {"--run"});
    QVERIFY(command.waitForStarted());

    // The program runs and waits; by then the notice is in the command's output, before
    // anything of the program's.
    QTRY_COMPARE_WITH_TIMEOUT(wine.callCount(), 1, patienceMs);
    QCOMPARE(wine.calls().constFirst().arguments, (QStringList{compiler.path(), source}));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += command.readAll()).contains("Executing..."), patienceMs);
    const QString font = prefix + "/drive_c/windows/Fonts/coure.fon";
    const QString copy = "cp /usr/share/wine/fonts/coure.fon '" + font + u'\'';
    const QString notice = "zandrell: wine's prefix has no " + font +
                           ", which every Blitz3D program loads at its start: without it the "
                           "program ends at once with a \"memory access violation\".";
    const QString text = QString::fromLocal8Bit(said);
    QVERIFY2(text.startsWith(notice) && text.indexOf(copy) < text.indexOf("Executing..."),
             qPrintable(text));
    QVERIFY(!command.waitForFinished(500)); // the command waits for the program
    wine.release();
    QVERIFY(command.waitForFinished(patienceMs));
    QCOMPARE(command.exitCode(), 3);

    // The command it gave copies wine's own font; the next run has nothing to say of it.
    if (!QFileInfo::exists("/usr/share/wine/fonts/coure.fon"))
        QSKIP("wine's own coure.fon is missing (the package fonts-wine)");
    QVERIFY2(text.contains("To copy the font: " + copy + u'\n'), qPrintable(text));
    QCOMPARE(QProcess::execute("/bin/sh", {"-c", copy}), 0);
    QVERIFY(QFileInfo(font).isFile());
    command.start(QDir(launcher.folder()).filePath("zandrell"), {"--run"});
    QVERIFY(command.waitForFinished(patienceMs));
    QCOMPARE(QString::fromLocal8Bit(command.readAll()), QStringLiteral("Executing...\n"));
}

void ProgramBuildCommandTest::invalidSettingsAreToldAsAtStart() {
    Launcher launcher(QByteArray("/opt/blitzcc\n"));
    Finished finished = runCommand(launcher, {"--run"}, false);
    QCOMPARE(finished.exitCode, 1);
    QCOMPARE(finished.out, QString());
    // The file and what is wrong, as the launcher's own start says it.
    QVERIFY2(finished.err.contains(launcher.cfgPath()) && finished.err.contains("5 are needed"),
             qPrintable(finished.err));

    // None yet beside this portable copy: how to make one.
    QFile::remove(launcher.cfgPath());
    finished = runCommand(launcher, {"--check"}, false);
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.err.contains(launcher.cfgPath() +
                                   "\": no such file. Write it beside the program: five lines"),
             qPrintable(finished.err));
}

void ProgramBuildCommandTest::buildsInTheRunningLauncher() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.startAndWaitForWindow());
    const QString source = makeSource(launcher, "game/main.bb");

    const Finished finished = runCommand(launcher, {"--run", source}, true);
    QCOMPARE(finished.exitCode, 255);
    QCOMPARE(finished.out, "Compiling...\n");
    QCOMPARE(finished.err, editorsForm(source));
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
        QTRY_VERIFY_WITH_TIMEOUT(connected(), eventWaitMs);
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

    // Emacs: its compile, which reads both streams.
    QCOMPARE(emacsErrors(launcher, folder, "zandrell --check main.bb"),
             QStringList{source + ":3:9"});
}

// Far more than the output window keeps (1 MiB), then an error: a command is given all of it,
// and editors find the error.
void ProgramBuildCommandTest::allOfTheOutputComesAndItsError_data() {
    QTest::addColumn<bool>("withLauncher");
    QTest::newRow("alone") << false;
    QTest::newRow("through the launcher") << true;
}

void ProgramBuildCommandTest::allOfTheOutputComesAndItsError() {
    QFETCH(bool, withLauncher);
    Launcher launcher(Launcher::WithStandIn{});
    if (withLauncher)
        QVERIFY(launcher.startAndWaitForWindow());
    const QString source = QDir(launcher.folder()).filePath("main.bb");
    writeFile(source, "Print 1\n");
    QByteArray output;
    while (output.size() < 3 * 1024 * 1024)
        output += "line " + QByteArray::number(output.size()) + ' ' + QByteArray(80, 'x') + '\n';
    launcher.compiler().setOutput(output + '"' + source.toLocal8Bit() +
                                  "\":3:9:3:10:Expecting expression\n");
    launcher.compiler().setExitStatus(255);

    const Finished finished = runCommand(launcher, {"--run", "main.bb"}, withLauncher);
    QCOMPARE(finished.exitCode, 255);
    QCOMPARE(finished.out.size(), output.size());
    QVERIFY(finished.out.toLatin1() == output);
    QCOMPARE(finished.err, editorsForm(source));
}

// In one terminal the error stands where the compiler wrote it; and the terminal gets no
// control character that the compiler did not write (a byte without a character in the code
// page, 0x9D, is U+FFFD, not the terminal's OSC).
void ProgramBuildCommandTest::bothStreamsKeepTheirOrderInATerminal_data() {
    QTest::addColumn<bool>("withLauncher");
    QTest::newRow("alone") << false;
    QTest::newRow("through the launcher") << true;
}

void ProgramBuildCommandTest::bothStreamsKeepTheirOrderInATerminal() {
    QFETCH(bool, withLauncher);
    Launcher launcher(Launcher::WithStandIn{});
    if (withLauncher)
        QVERIFY(launcher.startAndWaitForWindow());
    const QString source = makeSource(launcher, "game/main.bb");
    launcher.compiler().setOutput("Compiling...\n\"" + source.toLocal8Bit() +
                                  "\":3:9:3:10:Expecting expression\nafter \x9D\x90 it\n");
    const std::optional<QByteArray> terminal =
        runInTerminal(launcher, {"--check", "main.bb"}, QFileInfo(source).absolutePath());
    QVERIFY(terminal);
    // The terminal writes each line end as CR LF.
    QCOMPARE(QString::fromUtf8(*terminal), "Compiling...\r\n" + source +
                                               ":3:9: error: Expecting expression\r\nafter "
                                               "\uFFFD\uFFFD it\r\n");
}

// A caller that has not read its stderr yet (a pipe it reads after stdout, a terminal that
// is slow): the error line waits for room, as a compiler's own would, and is not lost.
void ProgramBuildCommandTest::anErrorLineWaitsForRoomOnStderr() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString source = makeSource(launcher, "game/main.bb");
    launcher.compiler().setOutput("Compiling...\n\"" + source.toLocal8Bit() +
                                  "\":3:9:3:10:Expecting expression\nafter\n");
    int output[2];
    int error[2];
    QCOMPARE(::pipe2(output, O_CLOEXEC), 0);
    QCOMPARE(::pipe2(error, O_CLOEXEC), 0);
    // Full before the command starts; blocking as pipes are handed on.
    ::fcntl(error[1], F_SETPIPE_SZ, 4096);
    ::fcntl(error[1], F_SETFL, O_NONBLOCK);
    const QByteArray filler(4096, '.');
    qsizetype filled = 0;
    for (ssize_t n; (n = ::write(error[1], filler.constData(), filler.size())) > 0;)
        filled += n;
    ::fcntl(error[1], F_SETFL, 0);
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);

    const pid_t pid = startWithOutputs(launcher, {"--check", "main.bb"},
                                       QFileInfo(source).absolutePath(), output[1], error[1]);
    QVERIFY(pid > 0);
    ::close(output[1]);
    ::close(error[1]);
    // Either it waits for room, or it has gone on past the error line to the next.
    QByteArray out;
    QVERIFY(waitFor([&] {
        out += readToEnd(output[0]);
        return out.contains("after") || waitsWritingStderr(pid);
    }));
    QCOMPARE(out, QByteArray("Compiling...\n"));
    const QByteArray err = readToEnd(error[0]);
    ::fcntl(output[0], F_SETFL, 0);
    out += readToEnd(output[0]);
    ::close(output[0]);
    ::close(error[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QCOMPARE(WEXITSTATUS(status), 255);
    QCOMPARE(out, QByteArray("Compiling...\nafter\n"));
    QCOMPARE(QString::fromLocal8Bit(err.mid(filled)), editorsForm(source));
}

// Kate's build plugin puts the file's absolute path for %f, runs the line through the shell
// in the file's folder, and fills its list of errors from stderr alone with its own pattern.
void ProgramBuildCommandTest::katesLineFillsItsErrorList() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString source = makeSource(launcher, "game/main.bb");
    QString line = editorsPageCommand("Kate");
    QVERIFY2(line.contains("%f"), qPrintable(line));
    line.replace("%f", source);
    QProcess kate;
    kate.setProcessEnvironment(withCommandOnPath(launcher));
    kate.setWorkingDirectory(QFileInfo(source).absolutePath());
    kate.start("/bin/sh", {"-c", line});
    QVERIFY(kate.waitForFinished(60000));
    const QRegularExpression katesPattern(
        QStringLiteral(R"(((?:[a-np-zA-Z]:[\\/])?[^\s:(]+)[:\(](\d+)[,:]?(\d+)?[\):]* (.*))"));
    QStringList errors;
    for (const QString& each : QString::fromLocal8Bit(kate.readAllStandardError()).split(u'\n')) {
        const QRegularExpressionMatch match = katesPattern.match(each);
        if (match.hasMatch())
            errors << match.captured(1) + u':' + match.captured(2) + u':' + match.captured(3);
    }
    QCOMPARE(errors, QStringList{source + ":3:9"});
    QCOMPARE(QString::fromLocal8Bit(kate.readAllStandardOutput()), QStringLiteral("Compiling..."
                                                                                  "\n"));
}

// The editors page's vim lines: a file with a blank in its name is built, and wine's lines of a run
// on a machine without a sound card are no errors.
void ProgramBuildCommandTest::vimLinesOfTheEditorsPageTakeTheErrorAlone() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString source = makeSource(launcher, "my game/main game.bb");
    QByteArray wine;
    for (int i = 0; i < 16; ++i)
        wine += "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n";
    launcher.compiler().setOutput(wine + "\"" + source.toLocal8Bit() +
                                  "\":3:9:3:10:Expecting expression\n");
    const QString settings = editorsPageCommand("vim / Neovim");
    QVERIFY2(settings.startsWith(":set "), qPrintable(settings));
    QCOMPARE(
        vimErrors(launcher, QFileInfo(source).absolutePath(), "main game.bb", {settings.mid(1)}),
        QStringList{source + ":3:9"});
}

// The file an editor shows may be a part of the program: the program is built, and the part's
// error lands on the part's file and line, in vim and in Emacs.
void ProgramBuildCommandTest::anIncludedFileBuildsTheProgram_data() {
    QTest::addColumn<bool>("withLauncher");
    QTest::newRow("alone") << false;
    QTest::newRow("through the launcher") << true;
}

void ProgramBuildCommandTest::anIncludedFileBuildsTheProgram() {
    QFETCH(bool, withLauncher);
    Launcher launcher(Launcher::WithStandIn{});
    const QString folder = QDir(launcher.folder()).filePath("game");
    QVERIFY(QDir().mkpath(folder + "/lib"));
    const QString program = folder + "/main.bb";
    const QString part = folder + "/lib/part.bb";
    writeFile(program, "Include \"lib/Part.bb\"\nFunction helper()\nEnd Function\n");
    writeFile(part, "Function f()\n  helper(\nEnd Function\n");
    setSource(launcher, program);
    launcher.compiler().setOutput("\"" + part.toLocal8Bit() + "\":2:9:2:10:Expecting \")\"\n");
    launcher.compiler().setExitStatus(255);
    if (withLauncher)
        QVERIFY(launcher.startAndWaitForWindow());

    const Finished finished =
        runCommand(launcher, {"--check", "lib/part.bb"}, withLauncher, folder);
    QCOMPARE(finished.exitCode, 255);
    QVERIFY2(finished.err.startsWith("zandrell: " + part +
                                     " is included by the settings' source, " + program +
                                     ": building that.\n"),
             qPrintable(finished.err));
    QCOMPARE(launcher.calls().value(0), (QStringList{"-c", program}));

    const QString settings = editorsPageCommand("vim / Neovim").mid(1);
    QCOMPARE(vimErrors(launcher, folder + "/lib", "part.bb", {settings}),
             QStringList{part + ":2:9"});
    QCOMPARE(emacsErrors(launcher, folder + "/lib", "zandrell --check part.bb"),
             QStringList{part + ":2:9"});
    QCOMPARE(launcher.calls().value(2), (QStringList{"-c", program}));
    // The program itself, and a file it does not include, are built as they are.
    writeFile(folder + "/other.bb", "Print 1\n");
    for (const QString& alone : {QStringLiteral("main.bb"), QStringLiteral("other.bb")}) {
        const Finished built = runCommand(launcher, {"--check", alone}, withLauncher, folder);
        QVERIFY2(!built.err.contains("is included by"), qPrintable(built.err));
        QCOMPARE(launcher.calls().constLast(), (QStringList{"-c", folder + u'/' + alone}));
    }
}

// A file whose name holds what editors read as an error's place, beside the file that place
// names: vim and Emacs are not led to that other file.
void ProgramBuildCommandTest::aNameThatHoldsAPlaceLeadsToNoOtherFile() {
    Launcher launcher(Launcher::WithStandIn{});
    const QString folder = QDir(launcher.folder()).filePath("game");
    QVERIFY(QDir().mkpath(folder));
    const QString other = folder + "/main.bb";
    const QString odd = folder + "/main.bb:1:1: error: y.bb";
    writeFile(other, "Print 1\n");
    writeFile(odd, "Print 1\nPrint 2\nPrint (\n");
    launcher.compiler().setOutput("\"" + odd.toLocal8Bit() + "\":3:9:3:10:Expecting expression\n");
    launcher.compiler().setExitStatus(255);
    const auto leadsToOther = [&](const QStringList& errors) {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const QString& error) { return error.startsWith(other + u':'); });
    };
    const QStringList vimDefault =
        vimErrors(launcher, folder, "main.bb",
                  {"set makeprg=zandrell\\ --check\\ 'main.bb:1:1:\\ error:\\ y.bb'"});
    QVERIFY2(!leadsToOther(vimDefault), qPrintable(vimDefault.join(u'\n')));
    const QStringList vimReadme =
        vimErrors(launcher, folder, odd, {editorsPageCommand("vim / Neovim").mid(1)});
    QVERIFY2(!leadsToOther(vimReadme), qPrintable(vimReadme.join(u'\n')));
    const QStringList emacs =
        emacsErrors(launcher, folder, "zandrell --check 'main.bb:1:1: error: y.bb'");
    QVERIFY2(!leadsToOther(emacs), qPrintable(emacs.join(u'\n')));
    // The command did build that file each time.
    QCOMPARE(launcher.compiler().callCount(), 3);
}

// Geany, where *.bb has no filetype (before zandrell --editor-files): the editors page's check as
// the first of Build's commands for every file (Make, Shift+F9); Next Error opens the error's file
// at its line, as the place Geany keeps in its session says. Geany takes no column.
void ProgramBuildCommandTest::geanyLandsOnTheErrorsLine() {
    if (QStandardPaths::findExecutable("geany").isEmpty())
        QSKIP("geany is not installed (scripts/install-deps.sh test)");
    Launcher launcher(Launcher::WithStandIn{});
    const QString source = makeSource(launcher, "my game/main.bb");
    const QString folder = QFileInfo(source).absolutePath();
    const QString open = QDir(folder).filePath("other.bb");
    QVERIFY(writeFile(open, "Print 0\n"));
    const QString config = QDir(launcher.folder()).filePath("geany config");
    QVERIFY(QDir().mkpath(config));
    const QString zandrell = QDir(launcher.folder()).filePath("zandrell");
    QVERIFY(writeFile(config + "/geany.conf",
                      "[build-menu]\nNF_00_LB=_Check\nNF_00_CM=" + zandrell.toUtf8() +
                          " --check \"%f\"\nNF_00_WD=\n"));
    // Geany gives Next Error no key of its own.
    QVERIFY(
        writeFile(config + "/keybindings.conf", "[Bindings]\nbuild_nexterror=<Primary><Alt>n\n"));

    QProcess geany;
    geany.setWorkingDirectory(folder);
    geany.start("geany", {"--config", config, "--no-plugins", open});
    QString window;
    QVERIFY(waitFor([&] {
        window = run("xdotool", {"search", "--onlyvisible", "--name", "^other\\.bb - "})
                     .section(u'\n', 0, 0);
        return !window.isEmpty();
    }));
    run("xdotool", {"windowactivate", "--sync", window});
    run("xdotool", {"key", "shift+F9"});
    QVERIFY(launcher.waitForCalls(1));
    QCOMPARE(launcher.calls().value(0), (QStringList{"-c", open}));
    // Once Geany has read the output, Next Error opens main.bb.
    QVERIFY(waitFor([&] {
        run("xdotool", {"key", "ctrl+alt+n"});
        return run("geany", {"--config", config, "--list-documents"}).split(u'\n').contains(source);
    }));
    run("xdotool", {"key", "ctrl+q"});
    QVERIFY(geany.waitForFinished(patienceMs));

    // FILE_NAME_n=<position>;<filetype>;...;<path, percent-encoded>;...
    qsizetype position = -1;
    for (const QByteArray& line : editor_probe::geanySession(config).split('\n')) {
        const QList<QByteArray> fields = line.mid(line.indexOf('=') + 1).split(';');
        if (line.startsWith("FILE_NAME_") && fields.size() > 7 &&
            QUrl::fromPercentEncoding(fields[7]) == source)
            position = fields[0].toLongLong();
    }
    QCOMPARE(position, qsizetype(std::strlen("Print 1\nPrint 2\n"))); // line 3, column 1
}

QTEST_MAIN(ProgramBuildCommandTest)
#include "program_build_command_test.moc"
