#include "build_actions.h"
#include "stand_in.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

class BuildActionsTest : public QObject {
    Q_OBJECT

private slots:
    void captions();
    void commandLines_data();
    void commandLines();
    void startsCompilerWithExactArguments_data();
    void startsCompilerWithExactArguments();
    void failuresSayWhyAndStartNothing_data();
    void failuresSayWhyAndStartNothing();
    void windowsCompilerRunsThroughWine();
    void compilerStartsCleanInSessionOfItsOwn();
};

void BuildActionsTest::captions() {
    QCOMPARE(captionFor(1), QStringLiteral("Zandrell: Blitz2D"));
    QCOMPARE(captionFor(2), QStringLiteral("Zandrell: Blitz3D"));
    QCOMPARE(captionFor(3), QStringLiteral("Zandrell: BlitzPlus"));
    for (const int none : {0, 4, -1, 32767, -32768})
        QCOMPARE(captionFor(none), std::nullopt);

    Settings settings;
    QCOMPARE(selectCompiler(settings, 2), QStringLiteral("Zandrell: Blitz3D"));
    QCOMPARE(settings.selectedCompiler, 2);
}

void BuildActionsTest::commandLines_data() {
    QTest::addColumn<int>("compiler");
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("debug");
    QTest::addColumn<QString>("exe");

    QTest::newRow("Blitz2D") << 1 << R"(C:\B2D\blitzcc.exe "D:\my game\main.bb")"
                             << R"(C:\B2D\blitzcc.exe -d "D:\my game\main.bb")"
                             << R"(C:\B2D\blitzcc.exe -o c:\bin.exe "D:\my game\main.bb")";
    QTest::newRow("Blitz3D")
        << 2 << R"(C:\Program Files\Blitz3D\bin\blitzcc.exe "D:\my game\main.bb")"
        << R"(C:\Program Files\Blitz3D\bin\blitzcc.exe -d "D:\my game\main.bb")"
        << R"(C:\Program Files\Blitz3D\bin\blitzcc.exe -o c:\bin.exe "D:\my game\main.bb")";
    QTest::newRow("BlitzPlus") << 3 << R"(blitzcc "D:\my game\main.bb")"
                               << R"(blitzcc -d "D:\my game\main.bb")"
                               << R"(blitzcc -o c:\bin.exe "D:\my game\main.bb")";
    for (const int none : {0, 4, -1})
        QTest::addRow("none (%d)", none) << none << QString() << QString() << QString();
}

void BuildActionsTest::commandLines() {
    QFETCH(int, compiler);
    QFETCH(QString, run);
    QFETCH(QString, debug);
    QFETCH(QString, exe);

    Settings settings{R"(C:\B2D\blitzcc.exe)", R"(C:\Program Files\Blitz3D\bin\blitzcc.exe)",
                      "blitzcc", R"(D:\my game\main.bb)", static_cast<qint16>(compiler)};
    QCOMPARE(buildCommandLine(settings, BuildAction::Run), run);
    QCOMPARE(buildCommandLine(settings, BuildAction::Debug), debug);
    QCOMPARE(buildCommandLine(settings, BuildAction::Exe), exe);

    // An empty source path still ends in a pair of quotes.
    settings.srcPath.clear();
    if (!run.isEmpty())
        QVERIFY(buildCommandLine(settings, BuildAction::Run).endsWith(QLatin1String(" \"\"")));
}

void BuildActionsTest::startsCompilerWithExactArguments_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");

    const QString awkward = QStringLiteral("my \"best\" game; $(rm -rf x) 'q'.bb");
    QTest::newRow("Run") << int(BuildAction::Run) << awkward << QStringList{awkward};
    QTest::newRow("Debug") << int(BuildAction::Debug) << awkward << QStringList{"-d", awkward};
    QTest::newRow("Exe") << int(BuildAction::Exe) << awkward
                         << QStringList{"-o", "c:\\bin.exe", awkward};
    QTest::newRow("empty source") << int(BuildAction::Run) << QString() << QStringList{QString()};
}

void BuildActionsTest::startsCompilerWithExactArguments() {
    QFETCH(int, action);
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Program Files/B \"3\"D")));
    const StandInCompiler compiler(dir.filePath(QStringLiteral("Program Files/B \"3\"D")),
                                   QStringLiteral("blitz cc"));
    const Settings settings{"", compiler.path(), "", source, 2};
    QCOMPARE(runBuildAction(settings, static_cast<BuildAction>(action)), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, 20000);
    QCOMPARE(compiler.argumentLists(), QList<QStringList>{arguments});
}

void BuildActionsTest::failuresSayWhyAndStartNothing_data() {
    QTest::addColumn<int>("compiler");
    QTest::addColumn<QString>("compilerPath"); // relative to the temporary folder
    QTest::addColumn<QString>("reason");       // %1: the full compiler path

    QTest::newRow("none selected")
        << 0 << "blitzcc"
        << "No compiler is selected: choose Blitz2D, Blitz3D or BlitzPlus first.";
    QTest::newRow("empty path") << 3 << ""
                                << "The BlitzPlus compiler path is empty.";
    QTest::newRow("missing file") << 1 << "nowhere/blitzcc"
                                  << "Cannot start \"%1\": No such file or directory.";
    QTest::newRow("not executable") << 1 << "plain.txt"
                                    << "Cannot start \"%1\": Permission denied.";
    QTest::newRow("a folder") << 1 << "folder"
                              << "Cannot start \"%1\": Is a directory.";
}

void BuildActionsTest::failuresSayWhyAndStartNothing() {
    QFETCH(int, compiler);
    QFETCH(QString, compilerPath);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const StandInCompiler standIn(dir.path(), QStringLiteral("blitzcc"));
    QDir(dir.path()).mkpath(QStringLiteral("folder"));
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\n");
    plain.close();

    const QString fullPath = compilerPath.isEmpty() ? QString() : dir.filePath(compilerPath);
    const Settings settings{fullPath, fullPath, fullPath, "main.bb", static_cast<qint16>(compiler)};
    for (const BuildAction action : {BuildAction::Run, BuildAction::Debug, BuildAction::Exe})
        QCOMPARE(runBuildAction(settings, action), reason.arg(fullPath));
    // Started after the failures, the stand-in records its start after any they had made.
    QCOMPARE(runBuildAction(Settings{standIn.path(), "", "", "main.bb", 1}, BuildAction::Run),
             std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.callCount(), 1, 20000);
    QCOMPARE(standIn.argumentLists(), QList<QStringList>{{"main.bb"}});
}

void BuildActionsTest::windowsCompilerRunsThroughWine() {
    QTemporaryDir dir;
    // A stand-in wine on PATH records what it is asked to run.
    const StandInCompiler wine(dir.path(), QStringLiteral("wine"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);
    QVERIFY(QDir(dir.path()).mkpath("blitz plus"));
    const QString compiler = dir.filePath("blitz plus/blitzcc.EXE");
    QVERIFY(writeFile(compiler, "MZ"));
    const Settings settings{"", "", compiler, "main.bb", 3};
    const std::optional<QString> failure = runBuildAction(settings, BuildAction::Debug);
    // A missing compiler is reported here, not left for wine to fail out of sight.
    const QString missing = dir.filePath("gone/blitzcc.exe");
    const std::optional<QString> missingFailure =
        runBuildAction(Settings{"", "", missing, "main.bb", 3}, BuildAction::Run);
    qputenv("PATH", oldPath);
    QCOMPARE(failure, std::nullopt);
    QCOMPARE(missingFailure,
             QStringLiteral("Cannot start \"%1\": No such file or directory.").arg(missing));
    QTRY_COMPARE_WITH_TIMEOUT(wine.callCount(), 1, 20000);
    const QStringList expected{compiler, "-d", "main.bb"};
    QCOMPARE(wine.argumentLists(), QList<QStringList>{expected});
}

void BuildActionsTest::compilerStartsCleanInSessionOfItsOwn() {
    // What the launcher ignores, blocks or has open must not reach the compiler.
    QTemporaryDir dir;
    const QString report = dir.filePath("report");
    const QString script = dir.filePath("blitzcc");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               // The shell reads its own status with builtins: a command it forked would
               // see it in the middle of the fork, with every signal blocked.
               "{ while read -r line; do case $line in Sig[BI][lg]*) echo \"$line\";; esac; "
               "done < /proc/$$/status\n"
               "  echo \"session $(cut -d' ' -f6 /proc/$$/stat) pid $$\"\n"
               "  ls /proc/$$/fd | tr '\\n' ' '; echo; } > \"$1.tmp\"\n"
               "mv \"$1.tmp\" \"$1\"\n");
    file.close();
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    const int inherited = ::dup2(STDERR_FILENO, 57); // open, and not close-on-exec

    const Settings settings{script, "", "", report, 1};
    const std::optional<QString> failure = runBuildAction(settings, BuildAction::Run);
    ::close(inherited);
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    QCOMPARE(failure, std::nullopt);

    QTRY_VERIFY(QFile::exists(report));
    QFile result(report);
    QVERIFY(result.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(result.readAll()).split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("SigBlk:\t0000000000000000"));
    // glibc's posix_spawn leaves its own two internal signals (32 and 33) ignored in the child;
    // every other signal must be at its default.
    QVERIFY(lines.value(1).startsWith(QLatin1String("SigIgn:\t")));
    const quint64 glibcInternal = (quint64{1} << 31) | (quint64{1} << 32);
    QCOMPARE(lines.value(1).mid(8).toULongLong(nullptr, 16) & ~glibcInternal, quint64{0});
    const QStringList session = lines.value(2).split(u' ');
    QCOMPARE(session.value(1), session.value(3)); // the leader of a session of its own
    QVERIFY2(!lines.value(3).split(u' ').contains("57"), qPrintable(lines.value(3)));
}

QTEST_GUILESS_MAIN(BuildActionsTest)
#include "core_build_actions_test.moc"
