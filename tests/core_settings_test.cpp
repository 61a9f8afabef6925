#include "settings.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void loadsAndNormalises_data();
    void loadsAndNormalises();
    void rejectsWithLineAndReason_data();
    void rejectsWithLineAndReason();
    void missingFileIsNamedAndNotCreated();
    void saveReplacesWholeFileAndRecreatesDeletedOne();
    void readOnlyFileIsLeftWholeAndReported();
};

void SettingsFileTest::loadsAndNormalises_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("compiler");
    QTest::addColumn<QByteArray>("written");

    const QStringList paths{QStringLiteral("C:\\Blitz2D\\bin\\blitzcc.exe"),
                            QStringLiteral("C:\\Program Files\\Blitz3D\\bin\\blitzcc.exe"),
                            QString(), QStringLiteral("D:\\games\\main.bb")};
    const QByteArray normal = "C:\\Blitz2D\\bin\\blitzcc.exe\r\n"
                              "C:\\Program Files\\Blitz3D\\bin\\blitzcc.exe\r\n"
                              "\r\n"
                              "D:\\games\\main.bb\r\n";
    QTest::newRow("CR LF") << normal + "2\r\n" << paths << 2 << normal + "2\r\n";
    QByteArray lf = normal;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF") << lf + "2\n" << paths << 2 << normal + "2\r\n";
    QByteArray cr = normal;
    cr.replace("\r\n", "\r");
    QTest::newRow("CR") << cr + "2\r" << paths << 2 << normal + "2\r\n";
    QTest::newRow("no final break") << normal + "2" << paths << 2 << normal + "2\r\n";
    QTest::newRow("blanks around number") << normal + " \t 3  \r\n"
                                          << paths << 3 << normal + "3\r\n";
    QTest::newRow("plus sign") << normal + "+1\r\n" << paths << 1 << normal + "1\r\n";
    QTest::newRow("sixth line dropped")
        << normal + "1\r\nextra\r\nmore" << paths << 1 << normal + "1\r\n";
    QTest::newRow("none current: 0") << normal + "0\r\n" << paths << 0 << normal + "0\r\n";
    QTest::newRow("none current: 7") << normal + "7\r\n" << paths << 7 << normal + "7\r\n";
    QTest::newRow("none current: -1") << normal + "-1\r\n" << paths << -1 << normal + "-1\r\n";
    QTest::newRow("limits low") << normal + "-32768\r\n"
                                << paths << -32768 << normal + "-32768\r\n";
    QTest::newRow("limits high") << normal + "32767\r\n" << paths << 32767 << normal + "32767\r\n";
    QTest::newRow("empty paths") << QByteArray("\r\n\r\n\r\n\r\n0\r\n")
                                 << QStringList{QString(), QString(), QString(), QString()} << 0
                                 << QByteArray("\r\n\r\n\r\n\r\n0\r\n");
    // The locale's encoding (UTF-8 here): a non-ASCII path reads back unchanged.
    const QString umlaut = QStringLiteral("/home/jörg/Spiele/größe.bb");
    const QByteArray local = umlaut.toLocal8Bit();
    QTest::newRow("non-ASCII path")
        << QByteArray("a\r\nb\r\nc\r\n" + local + "\r\n1\r\n") << QStringList{"a", "b", "c", umlaut}
        << 1 << QByteArray("a\r\nb\r\nc\r\n" + local + "\r\n1\r\n");
    QTest::newRow("blanks in paths kept")
        << QByteArray(" a \r\nb\r\nc\r\n d.bb \r\n1\r\n") << QStringList{" a ", "b", "c", " d.bb "}
        << 1 << QByteArray(" a \r\nb\r\nc\r\n d.bb \r\n1\r\n");
}

void SettingsFileTest::loadsAndNormalises() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);
    QFETCH(int, compiler);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QVERIFY(writeFile(cfg, content));
    QString error;
    const std::optional<Settings> settings = loadSettings(cfg, &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(
        (QStringList{settings->b2dPath, settings->b3dPath, settings->bplusPath, settings->srcPath}),
        paths);
    QCOMPARE(settings->selectedCompiler, compiler);

    QVERIFY(saveSettings(cfg, *settings, &error));
    QCOMPARE(readFile(cfg), written);
    QCOMPARE(loadSettings(cfg, &error), settings);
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
    QTest::newRow("too large") << paths + "32768\r\n"
                               << "line 5 \"32768\" is not a whole number from -32768 to 32767";
    QTest::newRow("too small") << paths + "-32769\r\n"
                               << "line 5 \"-32769\" is not a whole number from -32768 to 32767";
    QTest::newRow("huge") << paths + "99999999999999999999\r\n"
                          << "line 5 \"99999999999999999999\" is not a whole number from -32768 "
                             "to 32767";
    QTest::newRow("inner blank") << paths + "1 2\r\n"
                                 << "line 5 \"1 2\" is not a whole number from -32768 to 32767";
}

void SettingsFileTest::rejectsWithLineAndReason() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QVERIFY(writeFile(cfg, content));
    QString error;
    QVERIFY(!loadSettings(cfg, &error));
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

void SettingsFileTest::saveReplacesWholeFileAndRecreatesDeletedOne() {
    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    QVERIFY(writeFile(cfg, "old\r\nold\r\nold\r\nold\r\n1\r\nsome tail that must go\r\n"));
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

void SettingsFileTest::readOnlyFileIsLeftWholeAndReported() {
    QTemporaryDir dir;
    const QString cfg = settingsPathIn(dir.path());
    const QByteArray old = "a\r\nb\r\nc\r\nd\r\n1\r\n";
    QVERIFY(writeFile(cfg, old));
    QVERIFY(QFile::setPermissions(cfg, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QString error;
    QVERIFY(!saveSettings(cfg, Settings{"new", "new", "new", "new", 2}, &error));
    QCOMPARE(
        error,
        QStringLiteral("Cannot save the settings file \"%1\": the file is read-only.").arg(cfg));
    QCOMPARE(readFile(cfg), old);
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "core_settings_test.moc"
