// Checks on save: which files a source makes the launcher follow (its includes, nested,
// missing, in a loop, in another letter case, a named pipe), the switch kept in zandrell.cfg
// beside the other lines, and when a check is asked for: once per save, in place or renamed
// over, once for saves in quick succession, one more for a save during a check (which it
// stops), none for another file of the folder (nor a read), a folder deleted and made again.
#include "check_on_save.h"
#include "compiler_run.h"
#include "launcher_options.h"
#include "save_checks.h"
#include "source_includes.h"
#include "stand_in.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using FileList = QList<QPair<QString, QByteArray>>;

namespace {

// The opens of the entries of a folder, and of the folder itself (to list it), as the system
// tells of them: a look at a file's size and times opens nothing.
class OpenCounter {
public:
    explicit OpenCounter(const QString& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The closes too: the system tells of two opens in a row with nothing between as one.
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter() { ::close(fd_); }

    // The names opened since the last call, each time it was; "" for the folder itself.
    QStringList opened() {
        QStringList names;
        alignas(inotify_event) char buffer[65536];
        ssize_t length = 0;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    names << (event->len > 0 ? QFile::decodeName(event->name) : QString());
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd_;
};

// What this thread has read so far, in bytes, as the system counts it.
qint64 bytesReadByThisThread() {
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

bool renameFile(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

class SaveChecksTest : public QObject {
    Q_OBJECT

private slots:
    void includesAreFollowed_data();
    void includesAreFollowed();
    void aFolderIsListedOnceARound();
    void includeNamesAreReadAsTheCompilerReadsThem_data();
    void includeNamesAreReadAsTheCompilerReadsThem();
    void switchIsKeptBesideTheOtherLines();
    void aSaveAsksForOneCheck_data();
    void aSaveAsksForOneCheck();
    void aFolderMadeAgainIsFollowed_data();
    void aFolderMadeAgainIsFollowed();
    void followedFilesAreReadBesideTheEventLoop();
    void aSaveDuringACheckAsksForOneMore();
    void aNewerSaveStopsARunningCheck();
};

void SaveChecksTest::includesAreFollowed_data() {
    QTest::addColumn<FileList>("files"); // under the test's folder; main.bb is the source
    QTest::addColumn<QStringList>("followed");
    QTest::newRow("the source alone")
        << FileList{{"main.bb", "Print 1\n"}} << QStringList{"main.bb"};
    QTest::newRow("nested, relative to the source's folder")
        << FileList{{"main.bb", "Include \"lib/a.bb\"\n  include \"b.bb\" ; comment\n"},
                    {"lib/a.bb", "INCLUDE \"c.bb\"\n"},
                    {"b.bb", "Print 2\n"},
                    {"c.bb", "Print 3\n"}}
        << QStringList{"main.bb", "lib/a.bb", "b.bb", "c.bb"};
    QTest::newRow("a loop, each file once")
        << FileList{{"main.bb", "Include \"a.bb\"\n"}, {"a.bb", "Include \"main.bb\"\r\n"}}
        << QStringList{"main.bb", "a.bb"};
    QTest::newRow("another letter case, as Windows finds it")
        << FileList{{"main.bb", "Include \"Lib/UTIL.BB\"\n"}, {"lib/util.bb", "Print 1\n"}}
        << QStringList{"main.bb", "lib/util.bb"};
    QTest::newRow("a missing include is followed for when it comes")
        << FileList{{"main.bb", "Include \"later.bb\"\n"}} << QStringList{"main.bb", "later.bb"};
    QTest::newRow("outside the source's folder")
        << FileList{{"game/main.bb", "Include \"../shared/x.bb\"\n"}, {"shared/x.bb", "\n"}}
        << QStringList{"game/main.bb", "shared/x.bb"};
    QTest::newRow("not an Include line")
        << FileList{{"main.bb", "Print \"Include \\\"x.bb\\\"\"\n; Include \"y.bb\"\n"}}
        << QStringList{"main.bb"};
}

void SaveChecksTest::includesAreFollowed() {
    QFETCH(FileList, files);
    QFETCH(QStringList, followed);
    QTemporaryDir dir;
    for (const auto& [name, content] : files) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath()));
        QVERIFY(writeFile(dir.filePath(name), content));
    }
    const QString source = dir.filePath(files.first().first);
    QStringList expected;
    for (const QString& name : followed)
        expected << dir.filePath(name);
    QCOMPARE(filesOfSource(source), expected);
}

// Includes not found in a big folder (a game's assets beside its source): the folder is
// listed once for all of them, not once for each.
void SaveChecksTest::aFolderIsListedOnceARound() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("assets")));
    for (int i = 0; i < 200; ++i)
        QVERIFY(writeFile(dir.filePath(QStringLiteral("assets/%1.png").arg(i)), "x"));
    QVERIFY(writeFile(dir.filePath("util.bb"), "Print 1\n"));
    QByteArray text = "Include \"UTIL.BB\"\n";
    QStringList expected{dir.filePath("main.bb"), dir.filePath("util.bb")};
    for (int i = 0; i < 300; ++i) {
        text += "Include \"Assets/missing" + QByteArray::number(i) + ".bb\"\n";
        expected << dir.filePath(QStringLiteral("Assets/missing%1.bb").arg(i));
    }
    QVERIFY(writeFile(dir.filePath("main.bb"), text));
    OpenCounter opens(dir.filePath("assets"));
    QCOMPARE(filesOfSource(dir.filePath("main.bb"), 1000), expected);
    QCOMPARE(opens.opened().count(QString()), 1);
}

void SaveChecksTest::includeNamesAreReadAsTheCompilerReadsThem_data() {
    QTest::addColumn<QByteArray>("locale"); // LC_ALL, which wine reads for its code page
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("included");
    // The compilers run through wine, which reads a source in the locale's ANSI code page.
    QTest::newRow("Windows-1251 under ru_RU")
        << QByteArray("ru_RU.UTF-8") << QByteArray("Include \"\xE8\xE3\xF0\xE0.bb\"\r\n")
        << QStringLiteral("\u0438\u0433\u0440\u0430.bb");
    QTest::newRow("Windows-1252 under en_US")
        << QByteArray("en_US.UTF-8") << QByteArray("Include \"caf\xE9.bb\"\r\n")
        << QStringLiteral("caf\u00e9.bb");
    QTest::newRow("UTF-8 under any")
        << QByteArray("en_US.UTF-8") << QByteArray("Include \"\xD0\xB8.bb\"\r\n")
        << QStringLiteral("\u0438.bb");
}

void SaveChecksTest::includeNamesAreReadAsTheCompilerReadsThem() {
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, source);
    QFETCH(QString, included);
    const QByteArray before = qgetenv("LC_ALL");
    const bool wasSet = qEnvironmentVariableIsSet("LC_ALL");
    qputenv("LC_ALL", locale);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("main.bb"), source));
    QVERIFY(writeFile(dir.filePath(included), "Print 1\n"));
    const QStringList followed = filesOfSource(dir.filePath("main.bb"));
    if (wasSet)
        qputenv("LC_ALL", before);
    else
        qunsetenv("LC_ALL");
    QCOMPARE(followed, QStringList({dir.filePath("main.bb"), dir.filePath(included)}));
}

void SaveChecksTest::switchIsKeptBesideTheOtherLines() {
    QTemporaryDir dir;
    const QString path = launcherOptionsPathBeside(dir.filePath("bcc.cfg"));
    QCOMPARE(path, dir.filePath("zandrell.cfg"));
    QCOMPARE(readLauncherOptions(path).checkOnSave, false);

    // Made anew: explained, and on.
    QCOMPARE(writeLauncherOption(path, "check-on-save", "on"), std::nullopt);
    QVERIFY(readFile(path).startsWith("# "));
    QVERIFY(readFile(path).endsWith("\ncheck-on-save=on\n"));
    QCOMPARE(readLauncherOptions(path).checkOnSave, true);

    // Written by hand, other lines and all: only the switch's line changes.
    const QByteArray mine = "# mine\r\nfuture-thing = 3\r\n check-on-save = on \r\nlast=1";
    QVERIFY(writeFile(path, mine));
    QCOMPARE(readLauncherOptions(path).checkOnSave, true);
    QCOMPARE(writeLauncherOption(path, "check-on-save", "off"), std::nullopt);
    QCOMPARE(readFile(path),
             QByteArray("# mine\r\nfuture-thing = 3\r\ncheck-on-save=off\r\nlast=1"));
    QCOMPARE(readLauncherOptions(path).checkOnSave, false);

    // A named pipe in its place is not waited on.
    QVERIFY(QFile::remove(path));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QString whyNot;
    QCOMPARE(readLauncherOptions(path, &whyNot).checkOnSave, false);
    QVERIFY2(whyNot.contains("not a regular file"), qPrintable(whyNot));
    QVERIFY(writeLauncherOption(path, "check-on-save", "on").has_value());
}

void SaveChecksTest::aSaveAsksForOneCheck_data() {
    QTest::addColumn<QString>("save");
    QTest::addColumn<int>("checks");
    QTest::addColumn<bool>("followedRead"); // main.bb or lib.bb opened to look at them
    QTest::newRow("written in place") << "in place" << 1 << true;
    QTest::newRow("a new file renamed over it") << "rename" << 1 << true;
    QTest::newRow("three saves within 50 ms") << "three" << 1 << true;
    QTest::newRow("an included file") << "include" << 1 << true;
    QTest::newRow("written again as it was") << "unchanged" << 0 << true;
    QTest::newRow("another file of the folder, in place and renamed over") << "other" << 0 << false;
}

void SaveChecksTest::aSaveAsksForOneCheck() {
    QFETCH(QString, save);
    QFETCH(int, checks);
    QFETCH(bool, followedRead);
    QTemporaryDir dir;
    const QString source = dir.filePath("main.bb");
    QVERIFY(writeFile(source, "Include \"lib.bb\"\nPrint 1\n"));
    QVERIFY(writeFile(dir.filePath("lib.bb"), "Print 2\n"));
    SaveChecks saveChecks;
    QSignalSpy wanted(&saveChecks, &SaveChecks::checkWanted);
    QSignalSpy takenIn(&saveChecks, &SaveChecks::changesTakenIn);
    saveChecks.follow(source);
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.allChangesTakenIn(), eventWaitMs);
    QCOMPARE(saveChecks.followedFiles(), (QStringList{source, dir.filePath("lib.bb")}));
    OpenCounter opens(dir.path());
    takenIn.clear();

    if (save == "in place") {
        QVERIFY(writeFile(source, "Print 10\n"));
    } else if (save == "rename") {
        QVERIFY(writeFile(dir.filePath(".main.bb.new"), "Print 11\n"));
        QVERIFY(renameFile(dir.filePath(".main.bb.new"), source));
    } else if (save == "three") {
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(source, "Print " + QByteArray::number(20 + i) + "\n"));
    } else if (save == "include") {
        QVERIFY(writeFile(dir.filePath("lib.bb"), "Print 3\n"));
    } else if (save == "unchanged") {
        QVERIFY(writeFile(source, "Include \"lib.bb\"\nPrint 1\n"));
    } else {
        // A game saving its state beside its source.
        QVERIFY(writeFile(dir.filePath("notes.txt"), "not a source\n"));
        QVERIFY(writeFile(dir.filePath("state.new"), "level 2\n"));
        QVERIFY(renameFile(dir.filePath("state.new"), dir.filePath("state.dat")));
    }
    // The settling over and every notice looked at: no second check is on its way.
    QTRY_VERIFY_WITH_TIMEOUT(!takenIn.isEmpty() && saveChecks.allChangesTakenIn(), eventWaitMs);
    QCOMPARE(wanted.count(), checks);
    const QStringList opened = opens.opened();
    QCOMPARE(opened.contains("main.bb") || opened.contains("lib.bb"), followedRead);
}

// A folder deleted and made again (a checkout, a copy unpacked over it), or not there yet
// when the following begins: its source is checked once it is there, and at every later save.
void SaveChecksTest::aFolderMadeAgainIsFollowed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted and made again at once") << "at once";
    QTest::newRow("deleted, then made again") << "later";
    QTest::newRow("renamed away, another renamed in") << "renamed";
    QTest::newRow("not there at first, two folders deep") << "missing";
}

void SaveChecksTest::aFolderMadeAgainIsFollowed() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString game = dir.filePath("work/game");
    const QString source = game + "/main.bb";
    const auto makeGame = [&](const QString& folder, const QByteArray& text) {
        return QDir().mkpath(folder) && writeFile(folder + "/main.bb", text) &&
               writeFile(folder + "/lib.bb", "Print 2\n");
    };
    if (how != "missing")
        QVERIFY(makeGame(game, "Include \"lib.bb\"\nPrint 1\n"));
    SaveChecks saveChecks;
    QSignalSpy wanted(&saveChecks, &SaveChecks::checkWanted);
    QSignalSpy takenIn(&saveChecks, &SaveChecks::changesTakenIn);
    saveChecks.follow(source);
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.allChangesTakenIn(), eventWaitMs);

    const QByteArray made = "Include \"lib.bb\"\nPrint 3\n";
    if (how == "at once") {
        QVERIFY(QDir(game).removeRecursively());
        QVERIFY(makeGame(game, made));
    } else if (how == "later") {
        takenIn.clear();
        QVERIFY(QDir(game).removeRecursively());
        // A source that is gone is not checked.
        QTRY_VERIFY_WITH_TIMEOUT(!takenIn.isEmpty() && saveChecks.allChangesTakenIn(), eventWaitMs);
        QCOMPARE(wanted.count(), 0);
        QVERIFY(makeGame(game, made));
    } else if (how == "renamed") {
        QVERIFY(makeGame(dir.filePath("work/game.new"), made));
        QVERIFY(renameFile(game, dir.filePath("work/game.old")));
        QVERIFY(renameFile(dir.filePath("work/game.new"), game));
    } else {
        QVERIFY(makeGame(game, made));
    }
    QTRY_COMPARE_WITH_TIMEOUT(wanted.count(), 1, eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(saveChecks.followedFiles(), (QStringList{source, game + "/lib.bb"}),
                              eventWaitMs);
    saveChecks.checkEnded();

    // Followed as before: a save of the include in the new folder.
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.allChangesTakenIn(), eventWaitMs);
    QVERIFY(writeFile(game + "/lib.bb", "Print 4\n"));
    QTRY_COMPARE_WITH_TIMEOUT(wanted.count(), 2, eventWaitMs);
}

// The files are looked at and read on a thread of their own: the thread of the event loop (the
// window's, whose keys must never wait) reads none of a large include saved.
void SaveChecksTest::followedFilesAreReadBesideTheEventLoop() {
    QTemporaryDir dir;
    const QString source = dir.filePath("main.bb");
    QVERIFY(writeFile(source, "Include \"data.bb\"\n"));
    QVERIFY(writeFile(dir.filePath("data.bb"), QByteArray(3 << 20, ';')));
    SaveChecks saveChecks;
    QSignalSpy wanted(&saveChecks, &SaveChecks::checkWanted);
    saveChecks.follow(source);
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.allChangesTakenIn(), eventWaitMs);
    const qint64 before = bytesReadByThisThread();
    QVERIFY(before >= 0);

    QVERIFY(writeFile(dir.filePath("data.bb"), QByteArray(3 << 20, ';') + "Print 1\n"));
    QTRY_VERIFY_WITH_TIMEOUT(wanted.count() == 1 && saveChecks.allChangesTakenIn(), eventWaitMs);
    const qint64 read = bytesReadByThisThread() - before;
    QVERIFY2(read < (1 << 20), qPrintable(QString::number(read)));
}

void SaveChecksTest::aSaveDuringACheckAsksForOneMore() {
    QTemporaryDir dir;
    const QString source = dir.filePath("main.bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    SaveChecks saveChecks;
    QSignalSpy wanted(&saveChecks, &SaveChecks::checkWanted);
    QSignalSpy outdated(&saveChecks, &SaveChecks::checkOutdated);
    QSignalSpy takenIn(&saveChecks, &SaveChecks::changesTakenIn);
    saveChecks.follow(source);
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.allChangesTakenIn(), eventWaitMs);
    QVERIFY(writeFile(source, "Print 2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(wanted.count(), 1, eventWaitMs);

    // Two saves while that check runs: it is out of date (once); one check after it, not two,
    // and none at the same time.
    QVERIFY(writeFile(source, "Print 3\n"));
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.checkPending(), eventWaitMs);
    QCOMPARE(outdated.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(saveChecks.allChangesTakenIn(), eventWaitMs);
    takenIn.clear();
    QVERIFY(writeFile(source, "Print 4 and more\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!takenIn.isEmpty() && saveChecks.allChangesTakenIn(), eventWaitMs);
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(outdated.count(), 1);
    saveChecks.checkEnded();
    QCOMPARE(wanted.count(), 2);
    saveChecks.checkEnded();
    QVERIFY(saveChecks.allChangesTakenIn());
    QCOMPARE(wanted.count(), 2);
}

// A check that does not end (a compiler held by a crash dialog) is stopped by the next save,
// which is checked at once; having run long, its stop is told.
void SaveChecksTest::aNewerSaveStopsARunningCheck() {
    QTemporaryDir dir;
    const StandInCompiler compiler(dir.filePath("Blitz3D/bin"), "blitzcc");
    const QString source = dir.filePath("game/main.bb");
    QVERIFY(QDir().mkpath(dir.filePath("game")));
    QVERIFY(writeFile(source, "Print 1\n"));
    Builds builds;
    CheckOnSave checks(
        builds, [] { return true; }, std::chrono::milliseconds(0));
    QList<QPointer<CompilerRun>> runs;
    connect(&builds, &Builds::started, this,
            [&](CompilerRun* run, const QString&, BuildAction, const QString&) { runs << run; });
    QSignalSpy notices(&checks, &CheckOnSave::notice);
    checks.follow(Settings{"", compiler.path(), "", source, 2}, true);
    QTRY_VERIFY_WITH_TIMEOUT(checks.saveChecks().allChangesTakenIn(), eventWaitMs);

    compiler.hold();
    QVERIFY(writeFile(source, "Print 2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, eventWaitMs);
    QCOMPARE(runs.size(), 1);
    QVERIFY(writeFile(source, "Print 3\n"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 2, eventWaitMs);
    QCOMPARE(compiler.calls().constLast().arguments, (QStringList{"-c", source}));
    QCOMPARE(runs.size(), 2);
    QVERIFY(runs.constFirst().isNull() || runs.constFirst()->wasStopped());
    QVERIFY(runs.constLast() && !runs.constLast()->hasEnded());
    QCOMPARE(notices.count(), 1);
    QVERIFY2(notices.constFirst().constFirst().toString().contains("it was stopped"),
             qPrintable(notices.constFirst().constFirst().toString()));
    compiler.release();
    QTRY_VERIFY_WITH_TIMEOUT(runs.constLast().isNull(), eventWaitMs);
}

QTEST_GUILESS_MAIN(SaveChecksTest)
#include "core_save_checks_test.moc"
