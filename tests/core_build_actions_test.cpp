#include "build_actions.h"
#include "builds.h"
#include "clean_start.h"
#include "compiler_run.h"
#include "stand_in.h"
#include "test_files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <csignal>
#include <memory>
#include <string_view>
#include <thread>
#include <unistd.h>

// Qt Test runs the private slots in the order they are declared here, so a test has to be listed
// to run at all. A slot ending in _data is called first and fills a table; its namesake then runs
// once per row and reads the row with QFETCH.
class BuildActionsTest : public QObject {
    Q_OBJECT

private slots:
    void captions();
    void commandLines_data();
    void commandLines();
    void commandLineNamesSourceAsCompilerReadsIt_data();
    void commandLineNamesSourceAsCompilerReadsIt();
    void startsCompilerWithExactArguments_data();
    void startsCompilerWithExactArguments();
    void failuresSayWhyAndStartNothing_data();
    void failuresSayWhyAndStartNothing();
    void compilerLineRunsTheRightCompiler_data();
    void compilerLineRunsTheRightCompiler();
    void environmentAndFolder_data();
    void environmentAndFolder();
    void outputAndStatusComeBack();
    void compilerStartsCleanInSessionOfItsOwn();
    void preparedStartsFollowChanges();
    void theDoorTellsOfEachStartOnce();
    void aFailedStartIsTriedOnceWorkedOutAnew();
    void quickPressesEachHaveTheirOwnOutput();
    void theStarterClosesThePipeKeptForTheNextStart();
    void keysStartAtOnceOnTheirOwnThread();
};

// The numbers 1 to 3 are the stored choice of compiler; the other numbers tried must give no
// caption rather than fall back to one of the three.
void BuildActionsTest::captions() {
    QCOMPARE(captionFor(1), QStringLiteral("Zandrell: Blitz2D"));
    QCOMPARE(captionFor(2), QStringLiteral("Zandrell: Blitz3D"));
    QCOMPARE(captionFor(3), QStringLiteral("Zandrell: BlitzPlus"));
    // Both direct neighbours of the valid range are tried, 0 and 4, and both ends of a qint16, the
    // type the selected number is cast to further down.
    for (const int none : {0, 4, -1, 32767, -32768})
        QCOMPARE(captionFor(none), std::nullopt);

    // selectCompiler has two effects to check: it returns the new caption and it stores the number
    // in the settings it is given.
    Settings settings;
    QCOMPARE(selectCompiler(settings, 2), QStringLiteral("Zandrell: Blitz3D"));
    QCOMPARE(settings.selectedCompiler, 2);
}

// The expected texts are raw strings, so backslashes and quotes stand exactly as the user would
// read them. A row holds one compiler number and its line for each of the three actions.
void BuildActionsTest::commandLines_data() {
    QTest::addColumn<int>("compiler");
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("debug");
    QTest::addColumn<QString>("exe");

    // This compiler path has no blank and stays bare, while the source is in quotes. The output
    // name c:\bin.exe comes between -o and the source.
    QTest::newRow("Blitz2D") << 1 << R"(C:\B2D\blitzcc.exe "D:\my game\main.bb")"
                             << R"(C:\B2D\blitzcc.exe -d "D:\my game\main.bb")"
                             << R"(C:\B2D\blitzcc.exe -o c:\bin.exe "D:\my game\main.bb")";
    // A compiler path with a blank is quoted, or Windows would try "C:\Program.exe".
    QTest::newRow("Blitz3D")
        << 2 << R"("C:\Program Files\Blitz3D\bin\blitzcc.exe" "D:\my game\main.bb")"
        << R"("C:\Program Files\Blitz3D\bin\blitzcc.exe" -d "D:\my game\main.bb")"
        << R"("C:\Program Files\Blitz3D\bin\blitzcc.exe" -o c:\bin.exe "D:\my game\main.bb")";
    // A bare name is shown as it was typed: the command line does not name the file that a search
    // of PATH would find.
    QTest::newRow("BlitzPlus") << 3 << R"(blitzcc "D:\my game\main.bb")"
                               << R"(blitzcc -d "D:\my game\main.bb")"
                               << R"(blitzcc -o c:\bin.exe "D:\my game\main.bb")";
    // With no compiler selected the line is empty for all three actions. A null QString compares
    // equal to an empty one, so either passes.
    for (const int none : {0, 4, -1})
        QTest::addRow("none (%d)", none) << none << QString() << QString() << QString();
}

// Builds the three lines from one Settings value, in which the three compiler paths are all
// different: a wrong pick shows up in the text.
void BuildActionsTest::commandLines() {
    QFETCH(int, compiler);
    QFETCH(QString, run);
    QFETCH(QString, debug);
    QFETCH(QString, exe);

    // The values are the three compiler paths in the order of their numbers, then the source, then
    // the selected number. The cast is needed because braces do not let an int narrow to qint16.
    Settings settings{R"(C:\B2D\blitzcc.exe)", R"(C:\Program Files\Blitz3D\bin\blitzcc.exe)",
                      "blitzcc", R"(D:\my game\main.bb)", static_cast<qint16>(compiler)};
    QCOMPARE(buildCommandLine(settings, BuildAction::Run), run);
    QCOMPARE(buildCommandLine(settings, BuildAction::Debug), debug);
    QCOMPARE(buildCommandLine(settings, BuildAction::Exe), exe);

    // An empty source path still ends in a pair of quotes.
    settings.srcPath.clear();
    // Rows without a compiler expect no line at all, so there is no pair of quotes to look for in
    // them.
    if (!run.isEmpty())
        QVERIFY(buildCommandLine(settings, BuildAction::Run).endsWith(QLatin1String(" \"\"")));
}

// Pairs a source path from the settings with the name the compiler is given for it. What decides
// is whether the name, or a relative path as a whole, begins with "-" or "+".
void BuildActionsTest::commandLineNamesSourceAsCompilerReadsIt_data() {
    QTest::addColumn<QString>("source"); // %1: the test's folder
    QTest::addColumn<QString>("named");  // %1: the test's folder

    // The compiler starts in the source's folder and takes a name beginning with "-" or "+"
    // for a switch ("Usage error."): such a name is given relative to that folder.
    QTest::newRow("Windows path") << R"(D:\my game\main.bb)"
                                  << R"(D:\my game\main.bb)";
    QTest::newRow("Windows name like a switch") << R"(D:\games\-dash.bb)"
                                                << R"(.\-dash.bb)";
    QTest::newRow("Windows name like a plus") << R"(D:\+plus.bb)"
                                              << R"(.\+plus.bb)";
    // A dash further inside does no harm: the argument begins with "D", so the path is passed on
    // unchanged.
    QTest::newRow("Windows folder like a switch") << R"(D:\-d\main.bb)"
                                                  << R"(D:\-d\main.bb)";
    QTest::newRow("relative Windows path like a switch") << R"(-d\main.bb)"
                                                         << R"(.\-d\main.bb)";
    // The same rule for a path with forward slashes: the prefix is ./ here.
    QTest::newRow("absolute name like a switch") << "%1/-dash.bb"
                                                 << "./-dash.bb";
    QTest::newRow("relative name like a switch") << "-dash.bb"
                                                 << "./-dash.bb";
    // The compiler starts in sub, so from there the file is plain main.bb; keeping "sub/" would
    // make it look for sub/sub/main.bb.
    QTest::newRow("relative path") << "sub/main.bb"
                                   << "main.bb";
}

// Only the text is checked here; nothing is started. A row without %1 comes back from arg() as it
// was.
void BuildActionsTest::commandLineNamesSourceAsCompilerReadsIt() {
    QFETCH(QString, source);
    QFETCH(QString, named);

    QTemporaryDir dir;
    // The row "sub/main.bb" needs this folder to be there, since a source whose folder is missing
    // is treated differently, as a row of environmentAndFolder_data shows.
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    const QString oldFolder = QDir::currentPath();
    // Relative sources are read against the current folder, so it is moved to the temporary one
    // while the lines are built and moved back before the comparisons, which may leave the
    // function.
    QDir::setCurrent(dir.path());
    const Settings settings{"", R"(C:\Blitz3D\bin\blitzcc.exe)", "", source.arg(dir.path()), 2};
    const QString run = buildCommandLine(settings, BuildAction::Run);
    const QString debug = buildCommandLine(settings, BuildAction::Debug);
    QDir::setCurrent(oldFolder);
    QCOMPARE(run, R"(C:\Blitz3D\bin\blitzcc.exe ")" + named.arg(dir.path()) + u'"');
    QCOMPARE(debug, R"(C:\Blitz3D\bin\blitzcc.exe -d ")" + named.arg(dir.path()) + u'"');
}

// Lists what must arrive in the compiler's argument list, one entry per argument, for the three
// actions and for an empty source.
void BuildActionsTest::startsCompilerWithExactArguments_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");

    // Blanks, both kinds of quotes, a semicolon and a $(...) would be split or acted on if a shell
    // read the command. Arriving as one unchanged argument shows that none of this was
    // interpreted.
    const QString awkward = QStringLiteral("my \"best\" game; $(rm -rf x) 'q'.bb");
    QTest::newRow("Run") << int(BuildAction::Run) << awkward << QStringList{awkward};
    QTest::newRow("Debug") << int(BuildAction::Debug) << awkward << QStringList{"-d", awkward};
    QTest::newRow("Exe") << int(BuildAction::Exe) << awkward
                         << QStringList{"-o", "c:\\bin.exe", awkward};
    // The expected list holds one empty string, not nothing: an empty source is still passed as an
    // argument of its own.
    QTest::newRow("empty source") << int(BuildAction::Run) << QString() << QStringList{QString()};
}

// The compiler's own folder and file name hold blanks and quotes too, so the path to be started is
// put to the same trial as the arguments.
void BuildActionsTest::startsCompilerWithExactArguments() {
    QFETCH(int, action);
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Program Files/B \"3\"D")));
    const StandInCompiler compiler(dir.filePath(QStringLiteral("Program Files/B \"3\"D")),
                                   QStringLiteral("blitz cc"));
    const Settings settings{"", compiler.path(), "", source, 2};
    // runBuildAction returns the reason for a failure, so std::nullopt means the start went
    // through. It does not mean that the compiler has finished or even recorded its call.
    QCOMPARE(runBuildAction(settings, static_cast<BuildAction>(action)), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, eventWaitMs);
    QCOMPARE(compiler.argumentLists(), QList<QStringList>{arguments});
}

// Each row spoils one thing and gives the full sentence the user must read. In the reason %1 is
// the whole compiler path, in the compiler path it is the temporary folder.
void BuildActionsTest::failuresSayWhyAndStartNothing_data() {
    QTest::addColumn<int>("compiler");
    QTest::addColumn<QString>("compilerPath"); // %1: the temporary folder
    QTest::addColumn<QString>("reason");       // %1: the full compiler path
    QTest::addColumn<QString>("source");

    const QString source = QStringLiteral("main.bb");
    QTest::newRow("none selected")
        << 0 << "%1/blitzcc"
        << "No compiler is selected: choose Blitz2D, Blitz3D or BlitzPlus first." << source;
    QTest::newRow("empty path") << 3 << ""
                                << "The BlitzPlus compiler path is empty." << source;
    // The part after the colon is the system's own text for the error code.
    QTest::newRow("missing file") << 1 << "%1/nowhere/blitzcc"
                                  << "Cannot start \"%1\": No such file or directory." << source;
    QTest::newRow("not executable") << 1 << "%1/plain.txt"
                                    << "Cannot start \"%1\": Permission denied." << source;
    // exec answers "Permission denied" for a folder, so the more helpful text expected here cannot
    // be its plain error.
    QTest::newRow("a folder") << 1 << "%1/folder"
                              << "Cannot start \"%1\": Is a directory." << source;
    // What comes before the NUL is a compiler that would run.
    QTest::newRow("NUL in the compiler path")
        << 1 << QStringLiteral("%1/blitzcc") + QChar(0) + "/nonexistent/blitzcc"
        << "The Blitz2D compiler path holds a NUL character, which no file name can hold."
        << source;
    // Handed on as a C string, this source would end at the NUL and a.bb would be built, a
    // different name from the one in the settings. It has to be refused before that.
    QTest::newRow("NUL in the source path")
        << 2 << "%1/blitzcc"
        << "The source path holds a NUL character, which no file name can hold."
        << QStringLiteral("a.bb") + QChar(0) + "-o x";
    // A name without a slash is searched for on PATH, so the message speaks of the search instead
    // of giving a system error.
    QTest::newRow("bare name not on PATH")
        << 3 << "no-such-blitzcc-anywhere"
        << "The BlitzPlus compiler \"no-such-blitzcc-anywhere\" was not found on PATH." << source;
}

void BuildActionsTest::failuresSayWhyAndStartNothing() {
    QFETCH(int, compiler);
    QFETCH(QString, compilerPath);
    QFETCH(QString, reason);
    QFETCH(QString, source);

    QTemporaryDir dir;
    const StandInCompiler standIn(dir.path(), QStringLiteral("blitzcc"));
    QDir(dir.path()).mkpath(QStringLiteral("folder"));
    // A file made by QFile has no execute permission, which is what the "not executable" row
    // relies on. The script line inside makes the missing permission the thing that stops it.
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\n");
    plain.close();

    const QString fullPath =
        compilerPath.contains("%1") ? compilerPath.arg(dir.path()) : compilerPath;
    // The same path goes into all three compiler settings, so whichever number the row selects,
    // the path under test is the one used.
    const Settings settings{fullPath, fullPath, fullPath, source, static_cast<qint16>(compiler)};
    for (const BuildAction action : {BuildAction::Run, BuildAction::Debug, BuildAction::Exe})
        QCOMPARE(runBuildAction(settings, action), reason.arg(fullPath));
    // Started after the failures, the stand-in records its start after any they had made.
    QCOMPARE(runBuildAction(Settings{standIn.path(), "", "", "main.bb", 1}, BuildAction::Run),
             std::nullopt);
    // Exactly one call with exactly this argument: the deliberate start just made. A call left by
    // one of the refused rows would raise the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.callCount(), 1, eventWaitMs);
    QCOMPARE(standIn.argumentLists(), QList<QStringList>{{"main.bb"}});
}

// Covers the ways a compiler may be typed into the settings: a path with blanks, the same in
// quotes, and a bare name to be found on PATH.
void BuildActionsTest::compilerLineRunsTheRightCompiler_data() {
    QTest::addColumn<QString>("compilerLine"); // %1: the test's folder
    QTest::addColumn<QString>("runs");         // the stand-in that must run, in the folder

    QTest::newRow("plain path") << "%1/Blitz 3D/bin/blitzcc"
                                << "Blitz 3D/bin/blitzcc";
    QTest::newRow("in double quotes") << "\"%1/Blitz 3D/bin/blitzcc\""
                                      << "Blitz 3D/bin/blitzcc";
    // Blanks outside the quotes are dropped with them, while the blank inside "Blitz 3D" belongs
    // to the path and has to stay.
    QTest::newRow("quoted, blanks around") << "  \"%1/Blitz 3D/bin/blitzcc\" "
                                           << "Blitz 3D/bin/blitzcc";
    // Both path2 and path3 hold a blitzcc; path2 comes first on PATH and must win.
    QTest::newRow("bare name on PATH") << "blitzcc"
                                       << "path2/blitzcc";
    // path1 comes before path2 and has a bcc as well, but that file cannot be executed, so the
    // search must go on to path2/bcc.
    QTest::newRow("bare name, first on PATH executable") << "bcc"
                                                         << "path2/bcc";
}

void BuildActionsTest::compilerLineRunsTheRightCompiler() {
    QFETCH(QString, compilerLine);
    QFETCH(QString, runs);

    QTemporaryDir dir;
    const QString folder = dir.path();
    const QStringList installed{"Blitz 3D/bin/blitzcc", "path2/blitzcc", "path2/bcc",
                                "path3/blitzcc"};
    std::vector<std::unique_ptr<StandInCompiler>> compilers;
    for (const QString& path : installed)
        compilers.push_back(std::make_unique<StandInCompiler>(QFileInfo(dir.filePath(path)).path(),
                                                              QFileInfo(path).fileName()));
    // PATH as a shell reads it: a missing folder and a file without execute permission
    // are passed over.
    QVERIFY(QDir().mkpath(dir.filePath("path1")));
    QVERIFY(writeFile(dir.filePath("path1/bcc"), "#!/bin/sh\n"));
    // The search for a bare name happens inside runBuildAction, so the changed PATH must cover
    // that call. It is put back before the first comparison, lest a failure leave it to the tests
    // that follow.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH",
            (folder + "/gone:" + folder + "/path1:" + folder + "/path2:" + folder + "/path3")
                .toLocal8Bit());
    const Settings settings{"", compilerLine.arg(folder), "", dir.filePath("main.bb"), 2};
    const std::optional<QString> failure = runBuildAction(settings, BuildAction::Run);
    qputenv("PATH", oldPath);
    QCOMPARE(failure, std::nullopt);

    const int index = int(installed.indexOf(runs));
    QTRY_COMPARE_WITH_TIMEOUT(compilers[index]->callCount(), 1, eventWaitMs);
    for (std::size_t i = 0; i < compilers.size(); ++i) {
        if (int(i) != index)
            QCOMPARE(compilers[i]->callCount(), 0);
    }
}

// For the two user variables null and empty differ: null removes the variable, while an empty text
// sets it to nothing. The remaining columns say what the compiler must then see.
void BuildActionsTest::environmentAndFolder_data() {
    QTest::addColumn<QString>("userBlitzpath"); // null: not set
    QTest::addColumn<QString>("userWinedebug"); // null: not set
    QTest::addColumn<QString>("source");        // %1: the test's folder
    QTest::addColumn<QString>("sourceArgument");
    QTest::addColumn<QString>("workingFolder");
    QTest::addColumn<QString>("blitzpath");
    QTest::addColumn<QString>("winedebug");

    QTest::newRow("blitzpath from the compiler's folder")
        << QString() << QString() << "%1/games/main.bb"
        << "%1/games/main.bb"
        << "%1/games"
        << "%1/Blitz3D"
        << "-all";
    QTest::newRow("the user's blitzpath and WINEDEBUG kept") << "/opt/my blitz"
                                                             << "+relay"
                                                             << "%1/games/main.bb"
                                                             << "%1/games/main.bb"
                                                             << "%1/games"
                                                             << "/opt/my blitz"
                                                             << "+relay";
    // A variable set to nothing is still the user's choice: the defaults fill in for a variable
    // that is missing, not for an empty one.
    QTest::newRow("an empty blitzpath and WINEDEBUG kept") << ""
                                                           << ""
                                                           << "%1/games/main.bb"
                                                           << "%1/games/main.bb"
                                                           << "%1/games"
                                                           << ""
                                                           << "";
    // The launcher's folder is %1 here, so games/main.bb leads to %1/games as the working folder,
    // and main.bb is left as the argument.
    QTest::newRow("relative source") << QString() << QString() << "games/main.bb"
                                     << "main.bb"
                                     << "%1/games"
                                     << "%1/Blitz3D"
                                     << "-all";
    QTest::newRow("source named like a switch") << QString() << QString() << "-o.bb"
                                                << "./-o.bb"
                                                << "%1"
                                                << "%1/Blitz3D"
                                                << "-all";
    // The folder's dash goes into the working folder, where it is harmless; the name's plus still
    // needs the ./ in front.
    QTest::newRow("source in a folder named like a switch") << QString() << QString() << "-d/+x.bb"
                                                            << "./+x.bb"
                                                            << "%1/-d"
                                                            << "%1/Blitz3D"
                                                            << "-all";
    QTest::newRow("absolute source named like a switch")
        << QString() << QString() << "%1/games/-dash.bb"
        << "./-dash.bb"
        << "%1/games"
        << "%1/Blitz3D"
        << "-all";
    // With no games folder to start in, the compiler starts in the launcher's folder and gets the
    // full path, so it can report the missing file itself.
    QTest::newRow("source's folder missing") << QString() << QString() << "%1/gone/main.bb"
                                             << "%1/gone/main.bb"
                                             << "%1"
                                             << "%1/Blitz3D"
                                             << "-all";
}

void BuildActionsTest::environmentAndFolder() {
    QFETCH(QString, userBlitzpath);
    QFETCH(QString, userWinedebug);
    QFETCH(QString, source);
    QFETCH(QString, sourceArgument);
    QFETCH(QString, workingFolder);
    QFETCH(QString, blitzpath);
    QFETCH(QString, winedebug);

    QTemporaryDir dir;
    const QString folder = dir.path();
    QVERIFY(QDir().mkpath(dir.filePath("games")));
    QVERIFY(QDir().mkpath(dir.filePath("-d")));
    const StandInCompiler compiler(dir.filePath("Blitz3D/bin"), "blitzcc");
    // Removing the variable matters as much as setting it: the environment the tests are run from
    // may hold one already.
    if (userBlitzpath.isNull())
        qunsetenv("blitzpath");
    else
        qputenv("blitzpath", userBlitzpath.toLocal8Bit());
    if (userWinedebug.isNull())
        qunsetenv("WINEDEBUG");
    else
        qputenv("WINEDEBUG", userWinedebug.toLocal8Bit());
    // A relative source is read from where the launcher runs.
    const QString oldFolder = QDir::currentPath();
    QDir::setCurrent(folder);
    const std::optional<QString> failure = runBuildAction(
        Settings{"", compiler.path(), "", source.arg(folder), 2}, BuildAction::Debug);
    // From here to the two qunsetenv calls the process is cleaned up, before any comparison can
    // leave the function.
    QDir::setCurrent(oldFolder);
    qunsetenv("blitzpath");
    qunsetenv("WINEDEBUG");
    QCOMPARE(failure, std::nullopt);

    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, eventWaitMs);
    const StandInCall call = compiler.calls().constFirst();
    QCOMPARE(call.arguments, (QStringList{"-d", sourceArgument.arg(folder)}));
    QCOMPARE(call.workingFolder, workingFolder.arg(folder));
    // Presence is checked apart from the value, because value() gives an empty text for a missing
    // name too, and the row expecting an empty blitzpath would then pass wrongly.
    QVERIFY(call.environment.contains("blitzpath"));
    QCOMPARE(call.environment.value("blitzpath"), blitzpath.arg(folder));
    QVERIFY(call.environment.contains("WINEDEBUG"));
    QCOMPARE(call.environment.value("WINEDEBUG"), winedebug);
}

// Follows one run to its end, then checks the reading of error lines on that output and on texts
// made up here.
void BuildActionsTest::outputAndStatusComeBack() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("bin"), "blitzcc");
    compiler.setOutput("Parsing...\n\"/src/main.bb\":12:7:12:9:Function 'Foo' not found\n");
    compiler.setExitStatus(255);
    CompilerRun* run = nullptr;
    QCOMPARE(runBuildAction(Settings{compiler.path(), "", "", "/src/main.bb", 1}, BuildAction::Run,
                            &run),
             std::nullopt);
    QVERIFY(run);
    QString output;
    // Starts at a value that differs from the expected 255, so the wait below cannot succeed
    // before the finished signal has come.
    int status = -1;
    // Output and status are copied while the signal is being handled, because a run is destroyed
    // by itself after it has ended and must not be touched later.
    connect(run, &CompilerRun::finished, this, [&] {
        output = run->outputText();
        status = run->exitStatus();
    });
    QTRY_COMPARE_WITH_TIMEOUT(status, 255, eventWaitMs);
    QCOMPARE(output,
             QStringLiteral("Parsing...\n\"/src/main.bb\":12:7:12:9:Function 'Foo' not found\n"));
    QCOMPARE(firstCompilerError(output),
             (CompilerError{"/src/main.bb", 12, 7, "Function 'Foo' not found"}));
    QCOMPARE(firstCompilerError("Parsing...\nLinking...\n"), std::nullopt);
    // Any line end ends a line: the error after a CR alone is found as after LF or CR LF.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // arg() replaces both %1 marks, so the line end stands before the error line and after it.
        // With "\r" the message must still come out as "Oops", with no CR at its end.
        const QString text = QStringLiteral("Compiling...%1\"/src/a.bb\":3:9:3:10:Oops%1").arg(end);
        QCOMPARE(firstCompilerError(text), (CompilerError{"/src/a.bb", 3, 9, "Oops"}));
    }
}

void BuildActionsTest::compilerStartsCleanInSessionOfItsOwn() {
    // What the launcher ignores, blocks or has open must not reach the compiler.
    QTemporaryDir dir;
    const CleanStartProbe compiler(dir.filePath("blitzcc"), dir.filePath("report"));
    std::optional<QString> failure;
    // The start is made inside the callback, while the launcher's state is unclean. Its result is
    // compared outside, since a QCOMPARE in the lambda would leave only the lambda.
    CleanStartProbe::startFromAnUncleanLauncher([&] {
        failure = runBuildAction(Settings{compiler.path(), "", "", dir.filePath("main.bb"), 1},
                                 BuildAction::Run);
    });
    QCOMPARE(failure, std::nullopt);
    compiler.verifyStartedClean();
}

// What the look at the compiler's file does not see fails the start: it is tried once more
// with everything worked out anew.
void BuildActionsTest::aFailedStartIsTriedOnceWorkedOutAnew() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("bin"), "blitzcc");
    const Settings settings{compiler.path(), "", "", dir.filePath("games/main.bb"), 1};
    QVERIFY(QDir().mkpath(dir.filePath("games")));
    BuildStarter builds;
    // The start is worked out while the games folder exists, so what is kept for the press names a
    // working folder that is about to vanish.
    builds.prepare(settings);

    // The source's folder removed after the start was worked out: the compiler starts in the
    // launcher's folder, and says itself what is missing.
    QVERIFY(QDir(dir.filePath("games")).removeRecursively());
    QCOMPARE(builds.runBuildAction(settings, BuildAction::Run), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, 20000);
    QCOMPARE(compiler.calls().constFirst().workingFolder, QDir::currentPath());
    // The full path is passed, not a bare main.bb, which would mean a different file in the folder
    // the compiler now starts in.
    QCOMPARE(compiler.calls().constFirst().arguments, QStringList{dir.filePath("games/main.bb")});
}

namespace {

// The launcher's open pipe ends (/proc/self/fd).
int openPipeEnds() {
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // Entries here are links to targets such as pipe:[4711], which are no ordinary files; the
    // System filter is what makes them appear in the list.
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink adds no terminating zero. The array starts out zeroed and one byte is held
        // back, so the target always ends properly as a string.
        char target[64] = {};
        const QByteArray path = QFile::encodeName(descriptors.filePath(fd));
        // The comparison counts as 0 or 1. The descriptor that was used for reading the folder is
        // closed by now; its readlink fails and adds nothing.
        count += ::readlink(path.constData(), target, sizeof target - 1) > 0 &&
                 std::string_view(target).starts_with("pipe:");
    }
    return count;
}

} // namespace

// A press that comes before the last one's pipe was made anew gets a pipe of its own: each
// run reads its own compiler's output, all of it and nothing else.
void BuildActionsTest::quickPressesEachHaveTheirOwnOutput() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("bin"), "blitzcc");
    const QByteArray output = "Parsing...\nCompiling...\n";
    compiler.setOutput(output);
    const Settings settings{compiler.path(), "", "", dir.filePath("main.bb"), 1};
    BuildStarter builds;
    builds.prepare(settings);
    std::array<CompilerRun*, 3> runs{};
    std::array<QByteArray, 3> outputs;
    int ended = 0;
    // The three starts follow one another without a return to the test's event loop, which is what
    // makes them quick presses.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QCOMPARE(builds.runBuildAction(settings, BuildAction::Run, &runs[i]), std::nullopt);
        // The index is captured by value, because by the time a run ends the loop has moved on;
        // the arrays are captured by reference so that the result lands in them.
        connect(runs[i], &CompilerRun::finished, this, [&, i] {
            outputs[i] = runs[i]->output();
            ++ended;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended, 3, 20000);
    for (const QByteArray& each : outputs)
        QCOMPARE(each, output);
}

// Nothing of the starts stays open once the starter goes (at the launcher's end): the pipe
// kept ready for the next compiler is closed.
void BuildActionsTest::theStarterClosesThePipeKeptForTheNextStart() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("bin"), "blitzcc");
    const Settings settings{compiler.path(), "", "", dir.filePath("main.bb"), 1};
    int withStarter = 0;
    {
        BuildStarter builds;
        CompilerRun* run = nullptr;
        QCOMPARE(builds.runBuildAction(settings, BuildAction::Run, &run), std::nullopt);
        // Waiting for the run's destruction, not just its end, takes the run's own pipe out of the
        // count. What the starter then still holds is the pipe for the next start.
        QSignalSpy ended(run, &CompilerRun::destroyed);
        QVERIFY(ended.wait(20000));
        withStarter = openPipeEnds();
    }
    // A pipe has two ends, so with 5 open while the starter lived, 3 must be left after the block
    // has destroyed it.
    QCOMPARE(openPipeEnds(), withStarter - 2);
}

// A key's build started on the thread that read the key: only with the keys' settings as
// they were prepared, one at a time, never with a compiler replaced since; the window hears
// of it on its own thread, and each run reads its own compiler's output.
void BuildActionsTest::keysStartAtOnceOnTheirOwnThread() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("bin"), "blitzcc");
    const QByteArray output = "Parsing...\nCompiling...\n";
    compiler.setOutput(output);
    const QString source = dir.filePath("main.bb");
    const Settings settings{compiler.path(), "", "", source, 1};
    Builds builds;
    QStringList toldLines;
    QList<QThread*> toldOn;
    QList<QByteArray> outputs;
    // Passing this as the receiver has the slot run on the test's thread even when the start was
    // made on another. The thread is noted so that this can be checked.
    connect(&builds, &Builds::started, this,
            [&](CompilerRun* run, const QString& line, BuildAction, const QString&) {
                toldLines << line;
                toldOn << QThread::currentThread();
                connect(run, &CompilerRun::finished, this, [&, run] { outputs << run->output(); });
            });
    // Presses on a thread of its own and waits for it. join() makes reading the result sound, and
    // since the test's thread handles no events meanwhile, the news of the start stays waiting.
    const auto pressedOnItsThread = [&](BuildAction action) {
        bool started = false;
        std::thread key([&] { started = builds.startAtOnce(action); });
        key.join();
        return started;
    };

    QVERIFY(!pressedOnItsThread(BuildAction::Run)); // nothing prepared for the keys yet
    builds.prepare(settings);
    QVERIFY(pressedOnItsThread(BuildAction::Debug));
    // One at a time: the next goes the GUI thread's way until this one is followed there.
    QVERIFY(!pressedOnItsThread(BuildAction::Run));
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, eventWaitMs);
    QCOMPARE(compiler.calls().constFirst().arguments, (QStringList{"-d", source}));
    QTRY_COMPARE_WITH_TIMEOUT(toldLines.count(), 1, eventWaitMs);
    QCOMPARE(toldLines.constFirst(), compiler.path() + " -d \"" + source + "\"");
    // The start came from the other thread, yet the news arrived on the one this object belongs
    // to.
    QCOMPARE(toldOn.constFirst(), thread());
    // The first start has been told by now, so the way for starts at once is open again without
    // another prepare().
    QVERIFY(pressedOnItsThread(BuildAction::Run));
    QTRY_COMPARE_WITH_TIMEOUT(outputs.count(), 2, eventWaitMs);
    QCOMPARE(outputs, (QList<QByteArray>{output, output}));
    // Two calls for two accepted presses: the ones that returned false started nothing.
    QCOMPARE(compiler.callCount(), 2);

    // The keys' settings changing, or the starts prepared for another file (a build command's
    // or a check's): the GUI thread's way until the keys' settings are prepared again.
    builds.holdStartsAtOnce();
    QVERIFY(!pressedOnItsThread(BuildAction::Run));
    builds.prepare(settings);
    // This check is the third call of the compiler. It uses the starts for part.bb, so a key press
    // right after it must not take them for the keys' own.
    QVERIFY(builds.start(settings, {BuildAction::Check, dir.filePath("part.bb")}).started());
    QVERIFY(!pressedOnItsThread(BuildAction::Run));
    builds.prepare(settings);

    // A compiler replaced since it was prepared is not started at once; the GUI thread's start
    // works the new one out.
    const QString replacement = dir.filePath("new blitzcc");
    // The copy has the same content and, as QFile::copy keeps permissions, can still be run. It
    // differs in being another file, so the content alone does not give the change away.
    QVERIFY(QFile::copy(compiler.path(), replacement));
    // The system's rename puts the new file over the old one in a single step; QFile::rename would
    // refuse, as the target exists.
    QVERIFY(::rename(QFile::encodeName(replacement), QFile::encodeName(compiler.path())) == 0);
    QVERIFY(!pressedOnItsThread(BuildAction::Run));
    QVERIFY(builds.start(settings, {BuildAction::Run, {}}).started());
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 4, eventWaitMs);
    QCOMPARE(compiler.calls().constLast().arguments, QStringList{source});
    // Waits for all four runs to end, since their handlers write to local lists that are gone once
    // this function returns.
    QTRY_COMPARE_WITH_TIMEOUT(outputs.count(), 4, eventWaitMs);
}

// The main function made here sets up an application without a GUI, so the tests need no display.
// The .moc is included because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(BuildActionsTest)
#include "core_build_actions_test.moc"

// The key presses' starts are worked out ahead; what changed since, on disk or in the
// settings, is what the next press starts with.
void BuildActionsTest::preparedStartsFollowChanges() {
    QTemporaryDir dir;
    const StandInCompiler blitz2d(dir.filePath("Blitz2D/bin"), "blitzcc");
    const StandInCompiler blitz3d(dir.filePath("Blitz3D/bin"), "blitzcc");
    // The games folder does not exist yet when prepare() sees these settings; a start that trusted
    // the early look would use the wrong folder.
    Settings settings{blitz2d.path(), blitz3d.path(), "", dir.filePath("games/main.bb"), 1};
    BuildStarter builds;
    builds.prepare(settings);

    // The source's folder is made after the settings were read: the compiler starts in it.
    QVERIFY(QDir().mkpath(dir.filePath("games")));
    QCOMPARE(builds.runBuildAction(settings, BuildAction::Debug), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(blitz2d.callCount(), 1, eventWaitMs);
    QCOMPARE(blitz2d.calls().constLast().arguments,
             (QStringList{"-d", dir.filePath("games/main.bb")}));
    QCOMPARE(blitz2d.calls().constLast().workingFolder, dir.filePath("games"));

    // The compiler taken away: said at once; put back: it runs again.
    const QString kept = dir.filePath("kept");
    // Moving the file away and back leaves the settings and the prepared start untouched, so the
    // disk is all that changes between the presses.
    QVERIFY(QFile::rename(blitz2d.path(), kept));
    const std::optional<QString> gone = builds.runBuildAction(settings, BuildAction::Run);
    QVERIFY(gone && gone->contains(blitz2d.path()) && gone->contains("No such file"));
    QVERIFY(QFile::rename(kept, blitz2d.path()));
    QCOMPARE(builds.runBuildAction(settings, BuildAction::Run), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(blitz2d.callCount(), 2, eventWaitMs);

    // Replaced by a Windows program under the same name: it goes to wine, never to exec.
    QVERIFY(writeFile(blitz2d.path(), QByteArray("MZ") + QByteArray(62, '\0')));
    // The start has to fail with a text that names both the file and its kind, which shows that
    // its content was looked at again after prepare().
    const std::optional<QString> windows = builds.runBuildAction(settings, BuildAction::Run);
    QVERIFY(windows && windows->contains(blitz2d.path()));
    QVERIFY2(windows->contains("Windows program"), qPrintable(*windows));

    // Another compiler chosen: the next press starts it.
    settings.selectedCompiler = 2;
    // prepare() has seen compiler 1 only. The settings passed with the press decide, without
    // another prepare() in between.
    QCOMPARE(builds.runBuildAction(settings, BuildAction::Exe), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(blitz3d.callCount(), 1, eventWaitMs);
    QCOMPARE(blitz3d.calls().constLast().arguments,
             (QStringList{"-o", "c:\\bin.exe", dir.filePath("games/main.bb")}));
    // Still the two calls from before, the Debug start and the Run after the file came back:
    // choosing compiler 2 must not start the first one as well.
    QCOMPARE(blitz2d.callCount(), 2);
}

// Every door (key, build command, check) starts through Builds: a start is told once, with
// the command line the user reads; a file given builds in place of the source; a refusal
// tells nothing.
void BuildActionsTest::theDoorTellsOfEachStartOnce() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("bin"), "blitzcc");
    QVERIFY(QDir().mkpath(dir.filePath("src/part")));
    const Settings settings{compiler.path(), "", "", dir.filePath("src/main.bb"), 1};
    Builds builds;
    // Keeps the arguments of one started signal together, so that the number of entries is the
    // number of starts told.
    struct Told {
        CompilerRun* run;
        QString commandLine;
        BuildAction action;
        QString program;
    };
    QList<Told> told;
    connect(&builds, &Builds::started, this,
            [&](CompilerRun* run, const QString& line, BuildAction action, const QString& program) {
                told.append({run, line, action, program});
            });

    const QString part = dir.filePath("src/part/part.bb");
    // The given file replaces the settings' source for this one start: it becomes the argument
    // after -c, and its own folder src/part becomes the working folder.
    const BuildResult checked = builds.start(settings, {BuildAction::Check, part});
    QVERIFY(checked.started());
    QVERIFY(checked.run);
    QCOMPARE(checked.workingFolder, dir.filePath("src/part"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, eventWaitMs);
    QCOMPARE(compiler.calls().constLast().arguments, (QStringList{"-c", part}));
    QCOMPARE(told.count(), 1);
    // The signal must carry the same run that the caller gets back, or listeners would follow a
    // different one.
    QCOMPARE(told.constLast().run, checked.run);
    QCOMPARE(told.constLast().commandLine, compiler.path() + " -c \"" + part + "\"");
    QVERIFY(told.constLast().action == BuildAction::Check);
    QCOMPARE(told.constLast().program, compiler.path());

    // The settings' own source again: the next start has no trace of the file given before.
    QVERIFY(builds.start(settings, {BuildAction::Run, {}}).started());
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 2, eventWaitMs);
    QCOMPARE(compiler.calls().constLast().arguments, (QStringList{dir.filePath("src/main.bb")}));
    QCOMPARE(told.count(), 2);

    Settings none = settings;
    none.selectedCompiler = 0;
    // Without a selected compiler the result holds a reason and no run, and the list of starts
    // told stays at two.
    const BuildResult refused = builds.start(none, {BuildAction::Run, {}});
    QVERIFY(!refused.started() && !refused.run && !refused.failure->isEmpty());
    QCOMPARE(told.count(), 2);
}
