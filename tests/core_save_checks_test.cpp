// Checks on save: which files a source makes the launcher follow (its includes, nested,
// missing, in a loop, in another letter case, a named pipe), the switch kept in zandrell.cfg
// beside the other lines, and when a check is asked for: once per save, in place or renamed
// over, once for saves in quick succession, one more for a save during a check, none for
// another file of the folder.
#include "launcher_options.h"
#include "save_checks.h"
#include "source_includes.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using FileList = QList<QPair<QString, QByteArray>>;

class SaveChecksTest : public QObject {
    Q_OBJECT

private slots:
    void includesAreFollowed_data();
    void includesAreFollowed();
    void includeNamesAreReadAsTheCompilerReadsThem_data();
    void includeNamesAreReadAsTheCompilerReadsThem();
    void switchIsKeptBesideTheOtherLines();
    void aSaveAsksForOneCheck_data();
    void aSaveAsksForOneCheck();
    void aSaveDuringACheckAsksForOneMore();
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
    QTest::newRow("written in place") << "in place";
    QTest::newRow("a new file renamed over it") << "rename";
    QTest::newRow("three saves within 50 ms") << "three";
    QTest::newRow("an included file") << "include";
    QTest::newRow("another file of the folder") << "other";
}

void SaveChecksTest::aSaveAsksForOneCheck() {
    QFETCH(QString, save);
    QTemporaryDir dir;
    const QString source = dir.filePath("main.bb");
    QVERIFY(writeFile(source, "Include \"lib.bb\"\nPrint 1\n"));
    QVERIFY(writeFile(dir.filePath("lib.bb"), "Print 2\n"));
    SaveChecks checks;
    QSignalSpy wanted(&checks, &SaveChecks::checkWanted);
    checks.follow(source);
    QCOMPARE(checks.followedFiles(), (QStringList{source, dir.filePath("lib.bb")}));

    if (save == "in place") {
        QVERIFY(writeFile(source, "Print 10\n"));
    } else if (save == "rename") {
        QVERIFY(writeFile(dir.filePath(".main.bb.new"), "Print 11\n"));
        QCOMPARE(::rename(QFile::encodeName(dir.filePath(".main.bb.new")).constData(),
                          QFile::encodeName(source).constData()),
                 0);
    } else if (save == "three") {
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(source, "Print " + QByteArray::number(20 + i) + "\n"));
    } else if (save == "include") {
        QVERIFY(writeFile(dir.filePath("lib.bb"), "Print 3\n"));
    } else {
        QVERIFY(writeFile(dir.filePath("notes.txt"), "not a source\n"));
    }
    const int expected = save == "other" ? 0 : 1;
    // Waited for: the settling, then well past it for a second check that must not come.
    QTRY_COMPARE_WITH_TIMEOUT(wanted.count(), expected, 20000);
    QTest::qWait(SaveChecks::settleMs * 4);
    QCOMPARE(wanted.count(), expected);
}

void SaveChecksTest::aSaveDuringACheckAsksForOneMore() {
    QTemporaryDir dir;
    const QString source = dir.filePath("main.bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    SaveChecks checks;
    QSignalSpy wanted(&checks, &SaveChecks::checkWanted);
    checks.follow(source);
    QVERIFY(writeFile(source, "Print 2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(wanted.count(), 1, 20000);

    // Two saves while that check runs: one check after it, not two, and none at the same time.
    QVERIFY(writeFile(source, "Print 3\n"));
    QTRY_VERIFY_WITH_TIMEOUT(checks.checkPending(), 20000);
    QVERIFY(writeFile(source, "Print 4 and more\n"));
    QTRY_VERIFY_WITH_TIMEOUT(checks.followedStampsAreCurrent(), 20000);
    QCOMPARE(wanted.count(), 1);
    checks.checkEnded();
    QCOMPARE(wanted.count(), 2);
    checks.checkEnded();
    QTest::qWait(SaveChecks::settleMs * 3);
    QCOMPARE(wanted.count(), 2);
}

QTEST_GUILESS_MAIN(SaveChecksTest)
#include "core_save_checks_test.moc"
