/*
 * Checks how a settings file of five lines, four paths and a number, is read, refused and written
 * back, down to the exact bytes. Files that load go through Lifecycle: startUp reads,
 * updateSettings changes a path, and shutDown saves even when nothing changed, which is what puts
 * the writer to the test. Refusals of whole files and plain saves call loadSettings and
 * saveSettings directly. Encoding and line breaks belong to the file: an unchanged line keeps its
 * bytes, and a changed one is written in an encoding the file can hold, or refused.
 */
#include "lifecycle.h"
#include "settings.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void loadsAndWritesBackUnchanged_data();
    void loadsAndWritesBackUnchanged();
    void changedLineInTheFilesOwnForm_data();
    void changedLineInTheFilesOwnForm();
    void rejectsWithLineAndReason_data();
    void rejectsWithLineAndReason();
    void missingFileIsNamedAndNotCreated();
    void onlyRegularFilesAreRead();
    void saveReplacesWholeFileAndRecreatesDeletedOne();
};

void SettingsFileTest::loadsAndWritesBackUnchanged_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("compiler");
    QTest::addColumn<QByteArray>("written"); // null: the content as it was, byte for byte

    const QByteArray same;
    const QStringList paths{QStringLiteral("C:\\Blitz2D\\bin\\blitzcc.exe"),
                            QStringLiteral("C:\\Program Files\\Blitz3D\\bin\\blitzcc.exe"),
                            QString(), QStringLiteral("D:\\games\\main.bb")};
    const QByteArray normal = "C:\\Blitz2D\\bin\\blitzcc.exe\r\n"
                              "C:\\Program Files\\Blitz3D\\bin\\blitzcc.exe\r\n"
                              "\r\n"
                              "D:\\games\\main.bb\r\n";
    QTest::newRow("CR LF") << normal + "2\r\n" << paths << 2 << same;
    QByteArray lf = normal;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF") << lf + "2\n" << paths << 2 << same;
    QByteArray cr = normal;
    cr.replace("\r\n", "\r");
    QTest::newRow("CR") << cr + "2\r" << paths << 2 << same;
    QTest::newRow("no final break") << normal + "2" << paths << 2 << normal + "2\r\n";
    QTest::newRow("blanks around number") << normal + " \t 3  \r\n" << paths << 3 << same;
    QTest::newRow("plus sign") << normal + "+1\r\n" << paths << 1 << same;
    QTest::newRow("sixth line dropped")
        << normal + "1\r\nextra\r\nmore" << paths << 1 << normal + "1\r\n";
    // Numbers that select no compiler are still valid: what is checked is the 16-bit range, not a
    // list of compilers.
    QTest::newRow("none current: 0") << normal + "0\r\n" << paths << 0 << same;
    QTest::newRow("none current: 7") << normal + "7\r\n" << paths << 7 << same;
    QTest::newRow("none current: -1") << normal + "-1\r\n" << paths << -1 << same;
    QTest::newRow("limits low") << normal + "-32768\r\n" << paths << -32768 << same;
    QTest::newRow("limits high") << normal + "32767\r\n" << paths << 32767 << same;
    QTest::newRow("empty paths") << QByteArray("\r\n\r\n\r\n\r\n0\r\n")
                                 << QStringList{QString(), QString(), QString(), QString()} << 0
                                 << same;
    // The literal is split before e.bb because a hex escape runs on over hex digits and would
    // swallow the e. In UTF-8, ö is C3 B6 and ß is C3 9F.
    QTest::newRow("UTF-8") << QByteArray("a\r\nb\r\nc\r\n/home/j\xC3\xB6rg/gr\xC3\xB6\xC3\x9F"
                                         "e.bb\r\n1\r\n")
                           << QStringList{"a", "b", "c", u"/home/jörg/größe.bb"_s} << 1 << same;
    // The mark is no part of the first path, yet it must be written back in front of it.
    QTest::newRow("UTF-8 with byte-order mark") << "\xEF\xBB\xBF" + normal + "2\r\n"
                                                << paths << 2 << same;
    // Written on Windows in its ANSI code page: é, €, Ÿ, and 0x81, which it leaves undefined.
    QTest::newRow("Windows-1252")
        << QByteArray("C:\\Programme\\Blitz3D caf\xE9\\bin\\blitzcc.exe\r\nC:\\\x80\\\x9F\\\x81\r\n"
                      "\r\nD:\\Spiele\\gr\xF6\xDF"
                      "e.bb\r\n2\r\n")
        << QStringList{u"C:\\Programme\\Blitz3D café\\bin\\blitzcc.exe"_s, u"C:\\€\\Ÿ\\\u0081"_s,
                       QString(), u"D:\\Spiele\\größe.bb"_s}
        << 2 << same;
    // Lines written by different programs: each read by its own bytes, none as U+FFFD.
    QTest::newRow("byte-order mark and a Windows-1252 line")
        << QByteArray("\xEF\xBB\xBF/opt/j\xC3\xB6rg/blitzcc\r\nC:\\caf\xE9\\blitzcc.exe\r\n\r\n"
                      "D:\\\x80.bb\r\n2\r\n")
        << QStringList{u"/opt/jörg/blitzcc"_s, u"C:\\café\\blitzcc.exe"_s, QString(), u"D:\\€.bb"_s}
        << 2 << same;
    QTest::newRow("UTF-8 and Windows-1252 lines, no mark")
        << QByteArray("C:\\caf\xE9\\blitzcc.exe\r\n/opt/j\xC3\xB6rg/blitzcc\r\n\r\nx.bb\r\n2\r\n")
        << QStringList{u"C:\\café\\blitzcc.exe"_s, u"/opt/jörg/blitzcc"_s, QString(), "x.bb"} << 2
        << same;
    QTest::newRow("quoted compiler, bare name")
        << QByteArray("\"C:\\Program Files\\Blitz2D\\bin\\blitzcc.exe\"\r\nblitzcc\r\n\r\nx.bb\r\n"
                      "1\r\n")
        << QStringList{"\"C:\\Program Files\\Blitz2D\\bin\\blitzcc.exe\"", "blitzcc", "", "x.bb"}
        << 1 << same;
    QTest::newRow("blanks in paths kept") << QByteArray(" a \r\nb\r\nc\r\n d.bb \r\n1\r\n")
                                          << QStringList{" a ", "b", "c", " d.bb "} << 1 << same;
    const QString longPath = "/" + QString(40000, u'x');
    QTest::newRow("path of 40,000 characters")
        << QByteArray("a\r\n" + longPath.toLatin1() + "\r\nc\r\nd\r\n3\r\n")
        << QStringList{"a", longPath, "c", "d"} << 3 << same;
    // Five lines of more than a MiB together: line 5 is read whole.
    const QString hugePath = "/" + QString(1 << 20, u'y');
    QTest::newRow("line 5 past the first MiB")
        << QByteArray(hugePath.toLatin1() + "\r\nb\r\nc\r\nd\r\n32\r\n")
        << QStringList{hugePath, "b", "c", "d"} << 32 << same;
}

// Reads through startUp, then shuts down without a change. The shutdown rewrites the file, so the
// last comparison covers a whole read and write; without that rewrite, rows such as the dropped
// sixth line would fail.
void SettingsFileTest::loadsAndWritesBackUnchanged() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);
    QFETCH(int, compiler);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(writeFile(settingsPathIn(dir.path()), content));
    Lifecycle lifecycle;
    QString error;
    QVERIFY2(lifecycle.startUp(dir.path(), &error), qPrintable(error));
    const Settings& settings = lifecycle.settings();
    QCOMPARE(
        (QStringList{settings.b2dPath, settings.b3dPath, settings.bplusPath, settings.srcPath}),
        paths);
    QCOMPARE(settings.selectedCompiler, compiler);

    QVERIFY(lifecycle.shutDown({}));
    QCOMPARE(lifecycle.exitCode(), 0);
    QCOMPARE(readFile(lifecycle.cfgPath()), written.isNull() ? content : written);
}

void SettingsFileTest::changedLineInTheFilesOwnForm_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("source");     // typed or picked as the new source path
    QTest::addColumn<QByteArray>("written"); // null: refused, the file as it was
    QTest::addColumn<QString>("told");       // what the user is told

    const QByteArray refused;
    const QByteArray windows = "C:\\caf\xE9\\blitzcc.exe\r\n\r\n\r\nold.bb\r\n2\r\n";
    QTest::newRow("Windows-1252 stays Windows-1252")
        << windows << u"D:\\Spiele\\größe.bb"_s
        << QByteArray("C:\\caf\xE9\\blitzcc.exe\r\n\r\n\r\nD:\\Spiele\\gr\xF6\xDF"
                      "e.bb\r\n2\r\n")
        << QString();
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBFz\r\nb\r\nc\r\nold.bb\r\n1\r\n") << u"/größe.bb"_s
        << QByteArray("\xEF\xBB\xBFz\r\nb\r\nc\r\n/gr\xC3\xB6\xC3\x9F"
                      "e.bb\r\n1\r\n")
        << QString();
    QTest::newRow("LF stays LF") << QByteArray("a\nb\nc\nold.bb\n 1 \n") << "new.bb"
                                 << QByteArray("a\nb\nc\nnew.bb\n 1 \n") << QString();
    QTest::newRow("not in Windows-1252")
        << windows << u"D:\\ゲーム.bb"_s << refused
        << u"The path \"D:\\ゲーム.bb\" was not taken: the settings file is in Windows-1252, "
           "which cannot hold all of its characters."_s;
    // A file with a byte-order mark whose line 4 some Windows tool wrote in its code page.
    const QByteArray marked =
        "\xEF\xBB\xBF/opt/j\xC3\xB6rg/blitzcc\r\n\r\n\r\nD:\\caf\xE9\\old.bb\r\n2\r\n";
    const QByteArray markedHead = "\xEF\xBB\xBF/opt/j\xC3\xB6rg/blitzcc\r\n\r\n\r\n";
    QTest::newRow("Windows-1252 line of a marked file stays Windows-1252")
        << marked << u"D:\\café\\new.bb"_s << markedHead + "D:\\caf\xE9\\new.bb\r\n2\r\n"
        << QString();
    // Windows-1252 has no ゲーム, but the mark allows UTF-8, so the whole line changes over and é
    // becomes C3 A9. In the unmarked file above, such a path is refused.
    QTest::newRow("Windows-1252 line of a marked file, text it cannot hold")
        << marked << u"D:\\café\\ゲーム.bb"_s
        << markedHead + "D:\\caf\xC3\xA9\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.bb\r\n2\r\n"
        << QString();
    // The same in a file without a mark: the UTF-8 line stays UTF-8.
    const QByteArray mixed =
        "C:\\caf\xE9\\blitzcc.exe\r\n\r\n\r\n/home/j\xC3\xB6rg/old.bb\r\n2\r\n";
    QTest::newRow("UTF-8 line of a Windows-1252 file stays UTF-8")
        << mixed << u"/home/jörg/new.bb"_s
        << QByteArray("C:\\caf\xE9\\blitzcc.exe\r\n\r\n\r\n/home/j\xC3\xB6rg/new.bb\r\n2\r\n")
        << QString();
    // Ã© is C3 A9 in Windows-1252, and those two bytes are é in UTF-8. As lines are tried as UTF-8
    // first, the next load would give a path with é, which is another file.
    QTest::newRow("Windows-1252 bytes that would read as UTF-8")
        << windows << u"D:\\Ã©.bb"_s << refused
        << u"The path \"D:\\Ã©.bb\" was not taken: the settings file is in Windows-1252, where "
           "its bytes would read back as UTF-8, as other characters."_s;
    const QString lineBreak = u"\" was not taken: it holds a line break, and the settings file "
                              "keeps each path on one line."_s;
    QTest::newRow("line feed") << windows << "/tmp/evil\n2\n.bb" << refused
                               << u"The path \"/tmp/evil⏎2⏎.bb"_s + lineBreak;
    QTest::newRow("carriage return")
        << windows << "a\rb.bb" << refused << u"The path \"a⏎b.bb"_s + lineBreak;
    QTest::newRow("NUL") << windows << QString("a.bb" + QString(QChar(0)) + "-o x") << refused
                         << u"The path \"a.bb␀-o x\" was not taken: it holds a NUL character, "
                            "which no path can hold."_s;
}

void SettingsFileTest::changedLineInTheFilesOwnForm() {
    QFETCH(QByteArray, content);
    QFETCH(QString, source);
    QFETCH(QByteArray, written);
    QFETCH(QString, told);

    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QVERIFY(writeFile(cfg, content));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    const Settings before = lifecycle.settings();

    QCOMPARE(lifecycle.updateSettings([&](Settings& s) { s.srcPath = source; }).value_or(""), told);
    // A refusal must leave both sides alone: the settings in memory equal the copy taken before,
    // and the file has its old bytes. The shutdown that follows must not bring the refused path in
    // either.
    if (written.isNull()) {
        QCOMPARE(lifecycle.settings(), before);
        QCOMPARE(readFile(cfg), content);
    } else {
        QCOMPARE(lifecycle.settings().srcPath, source);
        QCOMPARE(readFile(cfg), written);
    }
    // The shutdown writes the same again.
    QVERIFY(lifecycle.shutDown({}));
    QCOMPARE(readFile(cfg), written.isNull() ? content : written);
}

void SettingsFileTest::rejectsWithLineAndReason_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray paths = "a\r\nb\r\nc\r\nd\r\n";
    QTest::newRow("empty file") << QByteArray() << "the file has 0 lines, 5 are needed";
    QTest::newRow("one line") << QByteArray("a\r\n") << "the file has 1 line, 5 are needed";
    QTest::newRow("three lines") << QByteArray("a\r\nb\r\nc\r\n")
                                 << "the file has 3 lines, 5 are needed";
    QTest::newRow("four lines") << paths << "the file has 4 lines, 5 are needed";
    QTest::newRow("line 5 empty") << paths + "\r\n"
                                  << "line 5 \"\" is not a whole number from -32768 to 32767";
    QTest::newRow("line 5 blank") << paths + "  \r\n"
                                  << "line 5 \"  \" is not a whole number from -32768 to 32767";
    QTest::newRow("not a number") << paths + "abc\r\n"
                                  << "line 5 \"abc\" is not a whole number from -32768 to 32767";
    QTest::newRow("fraction") << paths + "1.5\r\n"
                              << "line 5 \"1.5\" is not a whole number from -32768 to 32767";
    QTest::newRow("sign alone") << paths + "-\r\n"
                                << "line 5 \"-\" is not a whole number from -32768 to 32767";
    // One past the highest 16-bit value, and the next row is one past the lowest. They must be
    // refused, not wrapped around: 32768 would turn into -32768.
    QTest::newRow("too large") << paths + "32768\r\n"
                               << "line 5 \"32768\" is not a whole number from -32768 to 32767";
    QTest::newRow("too small") << paths + "-32769\r\n"
                               << "line 5 \"-32769\" is not a whole number from -32768 to 32767";
    QTest::newRow("huge") << paths + "99999999999999999999\r\n"
                          << "line 5 \"99999999999999999999\" is not a whole number from -32768 "
                             "to 32767";
    QTest::newRow("inner blank") << paths + "1 2\r\n"
                                 << "line 5 \"1 2\" is not a whole number from -32768 to 32767";
    QTest::newRow("NUL in a path") << QByteArray("a\r\nb") + '\0' + "c\r\nc\r\nd\r\n1\r\n"
                                   << "line 2 holds a NUL character, which no path can hold";
    QTest::newRow("five lines past 4 MiB")
        << QByteArray(4 << 20, 'x') + "\r\nb\r\nc\r\nd\r\n1\r\n"
        << "its first five lines are longer than 4 MiB, which no settings file needs";
}

void SettingsFileTest::rejectsWithLineAndReason() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QVERIFY(writeFile(cfg, content));
    QString error;
    QVERIFY(!loadSettings(cfg, &error));
    // Given both values at once, arg fills %1 and %2 in one pass, so a percent sign in the
    // folder's path is not taken for a place to fill.
    QCOMPARE(error, QStringLiteral("The settings file \"%1\" is not valid: %2.").arg(cfg, reason));
    QCOMPARE(readFile(cfg), content);
}

void SettingsFileTest::missingFileIsNamedAndNotCreated() {
    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QString error;
    QVERIFY(!loadSettings(cfg, &error));
    QCOMPARE(error, QStringLiteral("Cannot read the settings file \"%1\": no such file.").arg(cfg));
    QVERIFY(!QFile::exists(cfg));
}

void SettingsFileTest::onlyRegularFilesAreRead() {
    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    // A folder under the settings file's name stands for things that are not regular files.
    // Loading and saving must both refuse it and leave it there.
    QVERIFY(QDir(dir.path()).mkdir(settingsFileName));
    QString error;
    QVERIFY(!loadSettings(cfg, &error));
    QCOMPARE(
        error,
        QStringLiteral("Cannot read the settings file \"%1\": it is not a regular file.").arg(cfg));
    QVERIFY(!saveSettings(cfg, Settings{}, &error));
    QCOMPARE(
        error,
        QStringLiteral("Cannot save the settings file \"%1\": it is not a regular file.").arg(cfg));
    QVERIFY(QFileInfo(cfg).isDir());
}

void SettingsFileTest::saveReplacesWholeFileAndRecreatesDeletedOne() {
    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QVERIFY(writeFile(cfg, "old\r\nold\r\nold\r\nold\r\n1\r\nsome tail that must go\r\n"));
    // Filled by position: b2dPath, b3dPath, bplusPath, srcPath and the number. These settings were
    // not loaded from a file, so CR LF is what saveSettings uses by itself; the second save shows
    // it with no file there to copy from.
    const Settings settings{"x", "y", "", "z.bb", 3};
    QString error;
    QVERIFY(saveSettings(cfg, settings, &error));
    QCOMPARE(readFile(cfg), QByteArray("x\r\ny\r\n\r\nz.bb\r\n3\r\n"));

    QVERIFY(QFile::remove(cfg));
    QVERIFY(saveSettings(cfg, settings, &error));
    QCOMPARE(readFile(cfg), QByteArray("x\r\ny\r\n\r\nz.bb\r\n3\r\n"));
    // Nothing but the settings file is left behind in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bcc.cfg"});
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "core_settings_test.moc"
