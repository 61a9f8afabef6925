// Windows compilers through the real wine (32-bit): the 32-bit stand-in built by mingw runs
// from a Unix path and from a drive-letter path, gets its arguments, blitzpath and working
// folder, and its output and status come back; a wine that cannot run it is named in the box.
// Between builds the launcher keeps that wine up, and lets it go without ending anything else,
// also when the launcher is killed.
#include "build_actions.h"
#include "compiler_run.h"
#include "stand_in.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

const QString prefix = QStringLiteral(WINE_TEST_PREFIX);
const QString packages =
    QStringLiteral("dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386");

// Replaces %T (the test's folder) and %C (wine's drive C) in a path of the table.
QString expand(QString text, const QString& folder) {
    return text.replace("%T", folder).replace("%C", prefix + "/drive_c");
}

struct Ended {
    bool ended = false;
    int exitStatus = -1;
    QString output;
    QString driveC;
};

// Runs the build and waits for the compiler's end, as the launcher's event loop would.
bool runToEnd(const Settings& settings, BuildAction action, Ended* result, QString* failure,
              BuildStarter* starter = nullptr) {
    CompilerRun* run = nullptr;
    if (const std::optional<QString> refused = starter
                                                   ? starter->runBuildAction(settings, action, &run)
                                                   : runBuildAction(settings, action, &run)) {
        *failure = *refused;
        return false;
    }
    QObject::connect(run, &CompilerRun::finished, [run, result] {
        result->ended = true;
        result->exitStatus = run->exitStatus();
        result->output = run->outputText();
        result->driveC = run->driveC();
    });
    QDeadlineTimer deadline(120000); // a new prefix takes wine many seconds
    while (!result->ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return result->ended;
}

// Whether the prefix's wine server ends within `ms` (wineserver -w waits for its end).
bool serverEndsWithin(int ms) {
    QProcess wait;
    wait.start("wineserver", {"-w"});
    if (wait.waitForFinished(ms))
        return true;
    wait.kill();
    wait.waitForFinished();
    return false;
}

// A program of the user's in the prefix: wine's command interpreter, answering on its pipes.
class UsersWineProgram {
public:
    UsersWineProgram() {
        interpreter_.setProcessChannelMode(QProcess::MergedChannels);
        interpreter_.start("wine", {"cmd.exe", "/q", "/k"});
        interpreter_.waitForStarted();
    }
    ~UsersWineProgram() {
        interpreter_.kill();
        interpreter_.waitForFinished();
    }
    // It runs in wine and answers "echo word".
    bool answers(const QString& word) {
        interpreter_.write(QStringLiteral("echo %1\r\n").arg(word).toLatin1());
        QDeadlineTimer deadline(120000);
        QByteArray output;
        while (!(output += interpreter_.readAll()).contains(word.toLatin1())) {
            if (interpreter_.state() != QProcess::Running || deadline.hasExpired())
                return false;
            interpreter_.waitForReadyRead(500);
        }
        return true;
    }
    bool endsAtTheEndOfItsInput() {
        interpreter_.closeWriteChannel();
        return interpreter_.waitForFinished(30000);
    }

private:
    QProcess interpreter_;
};

} // namespace

class WineCompilerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsCompilerRuns_data();
    void windowsCompilerRuns();
    void refusedBeforeWineStarts_data();
    void refusedBeforeWineStarts();
    void wineIsKeptBetweenBuildsAndLetGoAlone();
    void keptWineIsLetGoAfterTheRest();
    void settingsThatMoveOnDuringABuildKeepNoWine();
    void aKilledLauncherLetsWineGo();
    void compilerReplacedBetweenPressesStartsAsItIsNow();

private:
    // A compiler through wine in `folder`, and settings that build with it.
    Settings wineCompilerIn(const QString& folder);
    QTemporaryDir home_;
};

void WineCompilerTest::initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable("wine").isEmpty(), "wine is not installed");
    qputenv("HOME", home_.path().toLocal8Bit());
    qputenv("WINEPREFIX", prefix.toLocal8Bit());
    qputenv("WINEDEBUG", "-all");
    // No installer for wine's browser and .NET stand-ins: nothing here needs them.
    qputenv("WINEDLLOVERRIDES", "mscoree,mshtml=");
    qunsetenv("blitzpath");
    // Prepared once for all the cases.
    QProcess boot;
    boot.start("wine", {"wineboot", "--init"});
    QVERIFY(boot.waitForFinished(180000));
    QProcess::execute("wineserver", {"-w"});
    QVERIFY(QFileInfo(prefix + "/dosdevices/c:").isDir());
}

void WineCompilerTest::windowsCompilerRuns_data() {
    QTest::addColumn<QString>("compilerLine");
    QTest::addColumn<QString>("installedIn");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sourceFolder"); // Unix path, made by the test
    QTest::addColumn<QString>("blitzpath");
    QTest::addColumn<QString>("workingFolder"); // as the Windows program sees it

    QTest::newRow(".exe by its Unix path") << "%T/Blitz3D/bin/blitzcc.exe"
                                           << "%T/Blitz3D/bin"
                                           << "%T/my game/main.bb"
                                           << "%T/my game"
                                           << "%T/Blitz3D"
                                           << "Z:%T\\my game";
    QTest::newRow("drive C path") << "C:\\Blitz Plus\\bin\\blitzcc.exe"
                                  << "%C/Blitz Plus/bin"
                                  << "C:\\games\\main.bb"
                                  << "%C/games"
                                  << "C:\\Blitz Plus"
                                  << "C:\\games";
    QTest::newRow("quoted, in other case") << "\"c:\\blitz plus\\BIN\\blitzcc.exe\""
                                           << "%C/Blitz Plus/bin"
                                           << "C:\\games\\main.bb"
                                           << "%C/games"
                                           << "c:\\blitz plus"
                                           << "C:\\games";
}

void WineCompilerTest::windowsCompilerRuns() {
    QFETCH(QString, compilerLine);
    QFETCH(QString, installedIn);
    QFETCH(QString, source);
    QFETCH(QString, sourceFolder);
    QFETCH(QString, blitzpath);
    QFETCH(QString, workingFolder);

    QTemporaryDir dir;
    const QString folder = dir.path();
    QVERIFY(QDir().mkpath(expand(sourceFolder, folder)));
    const QString installed = expand(installedIn, folder);
    QDir(installed).removeRecursively();
    const StandInCompiler compiler(installed, "blitzcc.exe", STAND_IN_COMPILER_WIN);
    compiler.setOutput("\"main.bb\":3:5:3:9:Caf\xe9 is not a command\r\n");
    compiler.setExitStatus(255);

    const Settings settings{"", expand(compilerLine, folder), "", expand(source, folder), 2};
    Ended ended;
    QString failure;
    QVERIFY2(runToEnd(settings, BuildAction::Debug, &ended, &failure), qPrintable(failure));

    QCOMPARE(compiler.callCount(), 1);
    const StandInCall call = compiler.calls().constFirst();
    QCOMPARE(call.arguments, (QStringList{"-d", expand(source, folder)}));
    QCOMPARE(call.environment.value("blitzpath"), expand(blitzpath, folder));
    QCOMPARE(call.workingFolder.toLower(),
             expand(workingFolder, folder).replace(u'/', u'\\').toLower());
    // The compiler's code page comes back as text, and its status as it ended.
    QCOMPARE(ended.exitStatus, 255);
    // Where F7's "c:\bin.exe" lands, as the output window names it.
    QCOMPARE(ended.driveC, QFileInfo(prefix + "/drive_c").canonicalFilePath());
    QVERIFY2(
        ended.output.contains(QStringLiteral("\"main.bb\":3:5:3:9:Caf\u00e9 is not a command")),
        qPrintable(ended.output));
}

void WineCompilerTest::refusedBeforeWineStarts_data() {
    QTest::addColumn<QString>("compiler"); // in the test's folder
    QTest::addColumn<QString>("wineOnPath");
    QTest::addColumn<QString>("reason"); // %1: the compiler's full path

    QTest::newRow("no wine") << "Blitz3D/bin/blitzcc.exe"
                             << "none"
                             << "\"%1\" is a Windows program: running it needs wine, which is "
                                "not installed. Install it with:\n" +
                                    packages;
    QTest::newRow("64-bit wine only")
        << "Blitz3D/bin/blitzcc.exe"
        << "64-bit only"
        << "\"%1\" is a 32-bit Windows program, and the wine installed here runs only 64-bit "
           "ones. Install 32-bit wine with:\n" +
               packages;
    QTest::newRow("a folder named .exe") << "tools.exe"
                                         << "recording"
                                         << "Cannot start \"%1\": Is a directory.";
    QTest::newRow("not a Windows program") << "notes.exe"
                                           << "recording"
                                           << "Cannot start \"%1\": it is not a Windows program.";
}

void WineCompilerTest::refusedBeforeWineStarts() {
    QFETCH(QString, compiler);
    QFETCH(QString, wineOnPath);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString compilerPath = dir.filePath(compiler);
    if (compiler == "tools.exe")
        QVERIFY(QDir().mkpath(compilerPath));
    else if (compiler == "notes.exe")
        QVERIFY(writeFile(compilerPath, "MZ, but no program\n"));
    else
        StandInCompiler(QFileInfo(compilerPath).path(), "blitzcc.exe", STAND_IN_COMPILER_WIN);

    // A wine that records what it is asked to run, in a layout of its own.
    const QString wineFolder = dir.filePath("wine/bin");
    const StandInCompiler wine(wineFolder, "wine");
    if (wineOnPath == "64-bit only")
        QVERIFY(QDir().mkpath(dir.filePath("wine/lib/x86_64-linux-gnu/wine/x86_64-windows")));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH",
            wineOnPath == "none" ? dir.filePath("empty").toLocal8Bit() : wineFolder.toLocal8Bit());
    const std::optional<QString> failure = runBuildAction(
        Settings{"", compilerPath, "", dir.filePath("main.bb"), 2}, BuildAction::Run);
    qputenv("PATH", oldPath);

    QCOMPARE(failure, reason.arg(compilerPath));
    QCOMPARE(wine.callCount(), 0);
}

Settings WineCompilerTest::wineCompilerIn(const QString& folder) {
    const StandInCompiler compiler(folder + "/Blitz3D/bin", "blitzcc.exe", STAND_IN_COMPILER_WIN);
    return Settings{"", compiler.path(), "", folder + "/main.bb", 2};
}

void WineCompilerTest::wineIsKeptBetweenBuildsAndLetGoAlone() {
    QVERIFY2(serverEndsWithin(60000), "a wine server of an earlier case is still up");
    QTemporaryDir dir;
    BuildStarter builds;
    Ended ended;
    QString failure;
    QVERIFY2(runToEnd(wineCompilerIn(dir.path()), BuildAction::Check, &ended, &failure, &builds),
             qPrintable(failure));
    QVERIFY(builds.keepsWine());
    // Up well past wine's own few seconds after its last program.
    QVERIFY(!serverEndsWithin(8000));

    // The compiler no longer runs through wine: the launcher lets go of it, and a program of
    // the user's in that prefix goes on as it was.
    UsersWineProgram users;
    QVERIFY(users.answers("before"));
    builds.prepare(Settings{});
    QVERIFY(!builds.keepsWine());
    QVERIFY(!serverEndsWithin(5000));
    QVERIFY(users.answers("after"));
    // Then wine ends by its own rule: nothing of the launcher's is left holding it.
    QVERIFY(users.endsAtTheEndOfItsInput());
    QVERIFY(serverEndsWithin(60000));
}

void WineCompilerTest::keptWineIsLetGoAfterTheRest() {
    QVERIFY2(serverEndsWithin(60000), "a wine server of an earlier case is still up");
    QTemporaryDir dir;
    BuildStarter builds(std::chrono::seconds(3));
    Ended ended;
    QString failure;
    QVERIFY2(runToEnd(wineCompilerIn(dir.path()), BuildAction::Check, &ended, &failure, &builds),
             qPrintable(failure));
    QVERIFY(builds.keepsWine());
    QTRY_VERIFY_WITH_TIMEOUT(!builds.keepsWine(), 30000);
    QVERIFY(serverEndsWithin(60000));
}

void WineCompilerTest::settingsThatMoveOnDuringABuildKeepNoWine() {
    QVERIFY2(serverEndsWithin(60000), "a wine server of an earlier case is still up");
    QTemporaryDir dir;
    BuildStarter builds;
    CompilerRun* run = nullptr;
    const std::optional<QString> refused =
        builds.runBuildAction(wineCompilerIn(dir.path()), BuildAction::Check, &run);
    QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
    QSignalSpy ended(run, &CompilerRun::finished);
    // Before the build can have ended: its end comes through the event loop.
    builds.prepare(Settings{});
    QVERIFY(ended.wait(120000));
    QVERIFY(!builds.keepsWine());
    QVERIFY(serverEndsWithin(60000));
}

void WineCompilerTest::aKilledLauncherLetsWineGo() {
    QVERIFY2(serverEndsWithin(60000), "a wine server of an earlier case is still up");
    QTemporaryDir dir;
    const QString launcher = dir.filePath("zandrell");
    QVERIFY(QFile::copy(ZANDRELL_BINARY, launcher));
    const Settings settings = wineCompilerIn(dir.path());
    QVERIFY(writeFile(
        dir.filePath("bcc.cfg"),
        QStringLiteral("\n%1\n\n%2\n2\n").arg(settings.b3dPath, settings.srcPath).toLocal8Bit()));
    // A launcher with no display of its own; the build command reaches it through its socket.
    const QString runtime = dir.filePath("runtime");
    QVERIFY(QDir().mkpath(runtime) &&
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime);
    QProcess resident;
    resident.setProcessEnvironment(environment);
    resident.start(launcher, {});
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime).entryList({"*.socket"}, QDir::System).isEmpty(), 60000);
    QProcess command;
    command.setProcessEnvironment(environment);
    command.start(launcher, {"--check"});
    QVERIFY(command.waitForFinished(120000));
    QCOMPARE(command.exitCode(), 0);
    QVERIFY(!serverEndsWithin(8000));

    // However the launcher ends, what it kept wine up with ends with it.
    QCOMPARE(::kill(static_cast<pid_t>(resident.processId()), SIGKILL), 0);
    QVERIFY(resident.waitForFinished());
    QVERIFY(serverEndsWithin(60000));
}

// A Windows compiler without ".exe", told apart by its first bytes, replaced by a native one of
// the same name: the press after looks at the file and starts it as it is now, not through
// the wine that the one before ran in.
void WineCompilerTest::compilerReplacedBetweenPressesStartsAsItIsNow() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("Blitz3D/bin"), "blitzcc", STAND_IN_COMPILER_WIN);
    const Settings settings{"", compiler.path(), "", dir.filePath("main.bb"), 2};
    BuildStarter builds;
    builds.prepare(settings);
    Ended throughWine;
    QString failure;
    QVERIFY2(runToEnd(settings, BuildAction::Run, &throughWine, &failure, &builds),
             qPrintable(failure));
    QCOMPARE(compiler.callCount(), 1);
    QVERIFY(!throughWine.driveC.isEmpty());

    const QString replacement = dir.filePath("native");
    QVERIFY(QFile::copy(STAND_IN_COMPILER, replacement));
    QVERIFY(::rename(QFile::encodeName(replacement), QFile::encodeName(compiler.path())) == 0);
    Ended native;
    QVERIFY2(runToEnd(settings, BuildAction::Run, &native, &failure, &builds), qPrintable(failure));
    QCOMPARE(compiler.callCount(), 2);
    QStringList folders;
    for (const StandInCall& call : compiler.calls())
        folders << call.workingFolder;
    QVERIFY2(folders.contains(dir.path()), qPrintable(folders.join(", ")));
    QVERIFY(native.driveC.isEmpty());
    QVERIFY(!builds.keepsWine());
}

QTEST_GUILESS_MAIN(WineCompilerTest)
#include "wine_compiler_test.moc"
