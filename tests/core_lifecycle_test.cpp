/*
 * Drives a Lifecycle object against real settings files in temporary folders and judges it by the
 * bytes left on disk, the messages it returns or reports, and its exit code. Each test puts a file
 * in place and calls startUp first; changes then go through updateSettings, edits by other
 * programs are noticed through followFile, and shutDown ends the run. Failing saves are provoked
 * by taking away the write permission of the file, which has to be given back before the test can
 * write to it again. No state is shared between tests, as each has its own folder and Lifecycle.
 */
#include "lifecycle.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in _data
// is no test itself: it fills the table for the slot of the same name, which then runs once per
// row.
class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void shutdownSavesThenRunsStepsInOrderOnce();
    void changesAreSavedAtOnce();
    void failedSaveIsReportedAndOldFileKept();
    void failedStartWritesNothing();
    void movedFolderSavesTheFileRead();
    void failedSaveIsToldOnceUntilASaveWorks();
    void outsideChangeIsTakenInAndNeverWrittenOver_data();
    void outsideChangeIsTakenInAndNeverWrittenOver();
    void keptSettingsNeverGoOverAnotherFile_data();
    void keptSettingsNeverGoOverAnotherFile();

private:
    static Lifecycle::ShutdownSteps recordingSteps(QStringList& log, const QString& cfg);
};

// The steps are given by position: report, remove the icon, release the hotkeys, exit. The log is
// captured by reference, so it must outlive the steps. The icon step reads the file at the moment
// it runs, which lets the log show whether the save came before it.
Lifecycle::ShutdownSteps LifecycleTest::recordingSteps(QStringList& log, const QString& cfg) {
    return {
        [&log](const QString& error) { log << "report: " + error; },
        [&log, cfg] { log << "removeTrayIcon, file: " + QString::fromLatin1(readFile(cfg)); },
        [&log] { log << "releaseHotkeys"; },
        [&log] { log << "exitProgram"; },
    };
}

void LifecycleTest::shutdownSavesThenRunsStepsInOrderOnce() {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    // The sixth line is there to be dropped: only five are written back, so its absence later
    // proves that shutdown wrote the file although no setting changed. The spaces around the 2 and
    // the bare \n endings must survive.
    QVERIFY(writeFile(cfg, "a\nb\nc\nd\n 2 \nsixth\n"));
    Lifecycle lifecycle;
    QString error;
    QVERIFY(lifecycle.startUp(dir.path(), &error));
    QCOMPARE(lifecycle.cfgPath(), cfg);

    QStringList log;
    QVERIFY(lifecycle.shutDown(recordingSteps(log, cfg)));
    // Saved before the icon goes, even though nothing changed: the five lines as they were.
    const QStringList expected{"removeTrayIcon, file: a\nb\nc\nd\n 2 \n", "releaseHotkeys",
                               "exitProgram"};
    QCOMPARE(log, expected);
    QVERIFY(lifecycle.hasShutDown());
    QCOMPARE(lifecycle.exitCode(), 0);

    // Every later way out finds the sequence done.
    QVERIFY(QFile::remove(cfg));
    // A repeated call returns false and runs no step. As the file has just been removed, a second
    // save would also show, by bringing it back.
    QVERIFY(!lifecycle.shutDown(recordingSteps(log, cfg)));
    QCOMPARE(log, expected);
    QVERIFY(!QFile::exists(cfg));
}

void LifecycleTest::changesAreSavedAtOnce() {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    QVERIFY(writeFile(cfg, "a\r\nb\r\nc\r\nd\r\n0\r\n"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));

    lifecycle.updateSettings([](Settings& s) { s.srcPath = "/tmp/new game.bb"; });
    QCOMPARE(readFile(cfg), QByteArray("a\r\nb\r\nc\r\n/tmp/new game.bb\r\n0\r\n"));
    lifecycle.updateSettings([](Settings& s) { s.selectedCompiler = 3; });
    QCOMPARE(readFile(cfg), QByteArray("a\r\nb\r\nc\r\n/tmp/new game.bb\r\n3\r\n"));

    // A file deleted while the program runs is written anew at the next change.
    QVERIFY(QFile::remove(cfg));
    lifecycle.updateSettings([](Settings& s) { s.b2dPath = "x"; });
    QCOMPARE(readFile(cfg), QByteArray("x\r\nb\r\nc\r\n/tmp/new game.bb\r\n3\r\n"));
}

void LifecycleTest::failedSaveIsReportedAndOldFileKept() {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    const QByteArray old = "a\r\nb\r\nc\r\nd\r\n1\r\n";
    QVERIFY(writeFile(cfg, old));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner));
    // The returned message is ignored here on purpose of the check below: shutdown tries again,
    // reports the failure itself, still runs the other steps, and leaves exit code 1.
    lifecycle.updateSettings([](Settings& s) { s.selectedCompiler = 2; });
    QCOMPARE(readFile(cfg), old);

    QStringList log;
    QVERIFY(lifecycle.shutDown(recordingSteps(log, cfg)));
    const QStringList expected{
        "report: Cannot save the settings file \"" + cfg + "\": the file is read-only.",
        "removeTrayIcon, file: " + QString::fromLatin1(old), "releaseHotkeys", "exitProgram"};
    QCOMPARE(log, expected);
    QCOMPARE(lifecycle.exitCode(), 1);
}

void LifecycleTest::failedStartWritesNothing() {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    QVERIFY(writeFile(cfg, "a\r\nb\r\n"));
    // The time is taken before startUp because a rewrite with the same two lines would not show in
    // the content.
    const QDateTime before = QFileInfo(cfg).lastModified();
    Lifecycle lifecycle;
    QString error;
    QVERIFY(!lifecycle.startUp(dir.path(), &error));
    QCOMPARE(error,
             "The settings file \"" + cfg + "\" is not valid: the file has 2 lines, 5 are needed.");
    QCOMPARE(readFile(cfg), QByteArray("a\r\nb\r\n"));
    QCOMPARE(QFileInfo(cfg).lastModified(), before);
}

void LifecycleTest::movedFolderSavesTheFileRead() {
    QTemporaryDir top;
    const QString folder = top.filePath("app");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(writeFile(folder + "/bcc.cfg", "a\r\nb\r\nc\r\nd\r\n1\r\n"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(folder, nullptr));

    // The folder moves away while the program runs, and another takes its name.
    const QString moved = top.filePath("moved");
    // The file that was read now lies under a new path, while the old path leads to another valid
    // file with compiler 3. A save that went by the old path would overwrite that one.
    QVERIFY(QDir().rename(folder, moved));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray other = "other\r\nother\r\nother\r\nother\r\n3\r\n";
    QVERIFY(writeFile(folder + "/bcc.cfg", other));

    QCOMPARE(lifecycle.updateSettings([](Settings& s) { s.selectedCompiler = 2; }), std::nullopt);
    QCOMPARE(readFile(moved + "/bcc.cfg"), QByteArray("a\r\nb\r\nc\r\nd\r\n2\r\n"));
    lifecycle.updateSettings([](Settings& s) { s.srcPath = "e.bb"; });
    // Empty steps are accepted: the sequence runs with nothing to call.
    QVERIFY(lifecycle.shutDown({}));
    QCOMPARE(readFile(moved + "/bcc.cfg"), QByteArray("a\r\nb\r\nc\r\ne.bb\r\n2\r\n"));
    QCOMPARE(readFile(folder + "/bcc.cfg"), other);
    // Hidden files are listed too, so that a temporary file left in the wrong folder would be
    // found.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"bcc.cfg"});
}

void LifecycleTest::failedSaveIsToldOnceUntilASaveWorks() {
    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    QVERIFY(writeFile(cfg, "a\r\nb\r\nc\r\nd\r\n1\r\n"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    const QString readOnly =
        "Cannot save the settings file \"" + cfg + "\": the file is read-only.";
    // Returns the message to show, if there is one. No message can mean either that the save
    // worked or that the failure was told before, so the file has to be read to tell them apart.
    const auto pick = [&](qint16 n) {
        return lifecycle.updateSettings([n](Settings& s) { s.selectedCompiler = n; });
    };

    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner));
    QCOMPARE(pick(2), readOnly);
    QCOMPARE(pick(3), std::nullopt); // told already
    // A failed save does not undo the change: the settings hold 3 while the file still says 1.
    QCOMPARE(lifecycle.settings().selectedCompiler, 3);
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(pick(1), std::nullopt);
    QCOMPARE(readFile(cfg), QByteArray("a\r\nb\r\nc\r\nd\r\n1\r\n"));
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner));
    QCOMPARE(pick(2), readOnly); // failing anew after a save that worked
}

// The compiler number at the end shows whose settings won: 2 is from the file at the start, 1 from
// the other program's valid file, 3 from the launcher's own change. An empty message means that
// nothing is told.
void LifecycleTest::outsideChangeIsTakenInAndNeverWrittenOver_data() {
    QTest::addColumn<QByteArray>("outside"); // what another program writes to the file
    QTest::addColumn<QString>("seenBy");     // what looks first: the watcher, a change, the end
    QTest::addColumn<bool>("unsaved");       // the launcher held a change the file never had
    QTest::addColumn<bool>("keepBlocked");   // no settings can be kept beside the file
    QTest::addColumn<QString>("told");       // %1 the file, %2 where the settings are kept
    QTest::addColumn<int>("compiler");       // in the settings at the end
    QTest::addColumn<bool>("kept");          // the launcher's settings beside the file
    QTest::addColumn<int>("exitCode");

    // The empty third line is valid, since only the number of lines makes the other sample fail.
    const QByteArray valid = "x\r\ny\r\n\r\nz.bb\r\n1\r\n";
    const QByteArray invalid = "x\r\ny\r\n";
    const QString notValid = "The settings file \"%1\" was changed by another program and is not "
                             "valid now: the file has 2 lines, 5 are needed. It is left as that "
                             "program wrote it";
    const QString whileUnsaved = "The settings file \"%1\" was changed by another program while "
                                 "the launcher held changes that it had not saved. It is left as "
                                 "that program wrote it";
    const QString keptThere = "; the launcher's settings are kept in \"%2\".";
    const QString goesOn = "; the launcher goes on with its settings, and takes the file in once "
                           "it is valid.";

    // Four situations are each met by the watcher and by shutdown, giving eight rows. Shutdown
    // tells nothing in them, because nothing is lost and the exit code stays 0.
    for (const char* seenBy : {"watcher", "shutdown"}) {
        const bool watcher = QByteArray(seenBy) == "watcher";
        QTest::addRow("valid, seen by the %s", seenBy)
            << valid << seenBy << false << false << QString() << 1 << false << 0;
        // The launcher's settings equal what the file last held, so there is nothing to keep
        // beside it; the 2 stays in memory and the broken file is left alone.
        QTest::addRow("not valid, seen by the %s", seenBy)
            << invalid << seenBy << false << false << (watcher ? notValid + goesOn : QString()) << 2
            << false << 0;
        // Both sides have something to preserve: the file's 1 is taken in, and the unsaved 3 goes
        // to the kept file.
        QTest::addRow("valid while a save had failed, seen by the %s", seenBy)
            << valid << seenBy << true << false
            << (watcher ? whileUnsaved + ", and the window shows it now" + keptThere : QString())
            << 1 << true << 0;
        QTest::addRow("not valid while a save had failed, seen by the %s", seenBy)
            << invalid << seenBy << true << false << (watcher ? notValid + keptThere : QString())
            << 3 << true << 0;
    }
    // A change in the window just after the other program's, before the watcher has told.
    QTest::newRow("valid, then a change in the window")
        << valid << "change" << false << false
        << whileUnsaved + ", and the window shows it now" + keptThere << 1 << true << 0;
    // The change being made counts as unsaved as soon as the outside edit is found, so the result
    // is the same as after a failed save. With no valid file to take in, the 3 also stays in the
    // settings.
    QTest::newRow("not valid, then a change in the window")
        << invalid << "change" << false << false << notValid + keptThere << 3 << true << 0;
    // Kept nowhere: the window keeps them, and the end says they are lost.
    QTest::newRow("valid while a save had failed, nowhere to keep them")
        << valid << "watcher" << true << true
        << whileUnsaved + "; the launcher's settings could not be kept in \"%2\" (other files "
                          "have that name and the next ones, up to \"%2-10\"), and stay in the "
                          "window, unsaved."
        << 3 << false << 1;
}

void LifecycleTest::outsideChangeIsTakenInAndNeverWrittenOver() {
    QFETCH(QByteArray, outside);
    QFETCH(QString, seenBy);
    QFETCH(bool, unsaved);
    QFETCH(bool, keepBlocked);
    QFETCH(QString, told);
    QFETCH(int, compiler);
    QFETCH(bool, kept);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    QVERIFY(writeFile(cfg, "a\r\nb\r\nc\r\nd\r\n2\r\n"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    const QString keptPath = lifecycle.keptPath();
    QCOMPARE(keptPath, cfg + ".launcher");
    // Folders occupy all ten names that may be tried: the plain one, then -2 to -10. The numbers
    // begin at 2 because the first name has none.
    if (keepBlocked) {
        QVERIFY(QDir().mkdir(keptPath));
        for (int number = 2; number <= 10; ++number)
            QVERIFY(QDir().mkdir(keptPath + QStringLiteral("-%1").arg(number)));
    }
    const auto pickBlitzPlus = [&] {
        return lifecycle.updateSettings([](Settings& s) { s.selectedCompiler = 3; });
    };
    // The failed save leaves 3 in the settings and 2 in the file. The permission must come back
    // before the outside write below, which would fail without it.
    if (unsaved) {
        QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner));
        QVERIFY(pickBlitzPlus());
        QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner));
    }

    QVERIFY(writeFile(cfg, outside));
    std::optional<QString> toldNow;
    if (seenBy == "watcher")
        toldNow = lifecycle.followFile();
    else if (seenBy == "change")
        toldNow = pickBlitzPlus();
    // Both paths are filled in here, as the temporary folder is not known when the table is built.
    // No message and an empty expected text compare as equal.
    QCOMPARE(toldNow.value_or(QString()), told.arg(cfg, keptPath));
    if (seenBy != "shutdown")
        QCOMPARE(lifecycle.followFile(), std::nullopt); // told once

    QStringList reports;
    // Only the report step is set. It must stay silent unless settings are lost, in which case the
    // message already told is repeated.
    QVERIFY(lifecycle.shutDown({[&](const QString& error) { reports << error; }, {}, {}, {}}));
    QCOMPARE(readFile(cfg), outside);
    QCOMPARE(lifecycle.settings().selectedCompiler, compiler);
    QCOMPARE(lifecycle.exitCode(), exitCode);
    QCOMPARE(reports, exitCode ? QStringList{told.arg(cfg, keptPath)} : QStringList());
    // Checking for a plain file matters in the blocked row, where a folder has this name and a
    // mere test for existence would succeed.
    QCOMPARE(QFileInfo(keptPath).isFile(), kept);
    if (kept)
        QCOMPARE(readFile(keptPath), QByteArray("a\r\nb\r\nc\r\nd\r\n3\r\n"));
}

void LifecycleTest::keptSettingsNeverGoOverAnotherFile_data() {
    QTest::addColumn<QString>("inTheWay"); // what has the kept file's name beforehand
    QTest::newRow("a link to the user's notes") << "link";
    // QFile::exists follows links and so calls this name free, yet writing through the link would
    // create its target.
    QTest::newRow("a link to a file not there yet") << "dangling link";
    QTest::newRow("the user's own file") << "file";
}

void LifecycleTest::keptSettingsNeverGoOverAnotherFile() {
    QFETCH(QString, inTheWay);
    QTemporaryDir dir;
    const QString cfg = dir.filePath("bcc.cfg");
    const QString notes = dir.filePath("notes.txt");
    const QString notThere = dir.filePath("not there yet");
    const QByteArray years = "my notes, years of work\n";
    QVERIFY(writeFile(cfg, "a\r\nb\r\nc\r\nd\r\n2\r\n"));
    QVERIFY(writeFile(notes, years));
    // The target comes first and the link's name second. Whichever case applies, the plain kept
    // name is taken before the launcher starts.
    if (inTheWay == "link")
        QVERIFY(QFile::link(notes, cfg + ".launcher"));
    else if (inTheWay == "dangling link")
        QVERIFY(QFile::link(notThere, cfg + ".launcher"));
    else
        QVERIFY(QFile::copy(notes, cfg + ".launcher"));

    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    // A change that cannot be saved, then another program's version of the file.
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner));
    // The 3 must fail to save, or there would be nothing to keep when the file changes.
    QVERIFY(lifecycle.updateSettings([](Settings& s) { s.selectedCompiler = 3; }));
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(writeFile(cfg, "e\r\nf\r\ng\r\nh\r\n1\r\n"));
    const std::optional<QString> told = lifecycle.followFile();

    // The settings went to the next free name, and the message says so.
    const QString kept = cfg + ".launcher-2";
    // The path is asked for after followFile, since the name is settled by what was found in the
    // way: the plain one is taken, so -2 is next.
    QCOMPARE(lifecycle.keptPath(), kept);
    QVERIFY(told.has_value());
    QVERIFY2(told->contains(kept), qPrintable(*told));
    QCOMPARE(readFile(kept), QByteArray("a\r\nb\r\nc\r\nd\r\n3\r\n"));
    QCOMPARE(readFile(notes), years);
    QVERIFY(!QFileInfo::exists(notThere));
    if (inTheWay == "file")
        QCOMPARE(readFile(cfg + ".launcher"), years);

    // The launcher's own file is its own to write again, by a rename that follows no link.
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner));
    // Second round: the launcher has taken in the lines e to h with 1, and this 2 cannot be saved.
    // The next outside file therefore sends e to h with 2 to the kept file, replacing the first
    // round's content under the same -2 name instead of moving on to -3.
    QVERIFY(lifecycle.updateSettings([](Settings& s) { s.selectedCompiler = 2; }));
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(writeFile(cfg, "i\r\nj\r\nk\r\nl\r\n1\r\n"));
    QVERIFY(lifecycle.followFile());
    QCOMPARE(lifecycle.keptPath(), kept);
    QCOMPARE(readFile(kept), QByteArray("e\r\nf\r\ng\r\nh\r\n2\r\n"));
    QVERIFY(!QFileInfo::exists(cfg + ".launcher-3"));
    QCOMPARE(readFile(notes), years);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(LifecycleTest)
#include "core_lifecycle_test.moc"
