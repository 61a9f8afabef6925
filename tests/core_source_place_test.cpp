/*
 * Checks, against real folders and symbolic links in temporary directories, how Windows-style
 * paths become Unix paths and how a font file is copied into a wine prefix. Qt Test runs
 * initTestCase first, so the tree it builds and the paths it leaves in the members are ready when
 * the path rows are made and when the environment test runs. The copy test shares none of that: it
 * lays out a new prefix for each row from a small text notation, then compares both the answer and
 * the files left on disk.
 */
#include "source_place.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Wine paths as Unix paths, through a prefix of real folders and dosdevices links.
class SourcePlaceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unixPathOfWinePath_data();
    void unixPathOfWinePath();
    void usesWinePrefixFromEnvironment();
    void fontIsCopiedIntoThePrefixAlone_data();
    void fontIsCopiedIntoThePrefixAlone();

private:
    // Deletes the whole tree when the test object goes, so it has to live as long as the three
    // paths below it.
    QTemporaryDir root_;
    QString prefix_;
    QString game_;
    QString elsewhere_;
};

void SourcePlaceTest::initTestCase() {
    QVERIFY(root_.isValid());
    // Expected paths are compared as text, and the path code resolves links. Without the canonical
    // form, a temporary directory itself reached through a link could give a different spelling of
    // the same folder.
    const QString root = QFileInfo(root_.path()).canonicalFilePath();
    prefix_ = root + QStringLiteral("/prefix");
    game_ = root + QStringLiteral("/home/u/Game");
    elsewhere_ = root + QStringLiteral("/media/disk");
    QVERIFY(QDir().mkpath(prefix_ + QStringLiteral("/dosdevices")));
    QVERIFY(QDir().mkpath(prefix_ + QStringLiteral("/drive_c/windows/Fonts")));
    QVERIFY(QDir().mkpath(game_ + QStringLiteral("/Inc")));
    QVERIFY(QDir().mkpath(elsewhere_ + QStringLiteral("/Tools")));
    // As wine lays them: c: to the prefix's own folder, z: to the Unix root.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix_ + QStringLiteral("/dosdevices/c:")));
    QVERIFY(QFile::link(QStringLiteral("/"), prefix_ + QStringLiteral("/dosdevices/z:")));
    // Unlike c:, this drive leads outside the prefix, so a result that kept the dosdevices part
    // would show.
    QVERIFY(QFile::link(elsewhere_, prefix_ + QStringLiteral("/dosdevices/d:")));
    // Sub.bb and sub.bb must be two separate files, which takes a case-sensitive file system. The
    // contents don't matter here, only the names.
    for (const QString& file :
         {prefix_ + QStringLiteral("/drive_c/windows/Fonts/coure.fon"),
          game_ + QStringLiteral("/main.bb"), game_ + QStringLiteral("/Inc/Helper.bb"),
          game_ + QStringLiteral("/Sub.bb"), game_ + QStringLiteral("/sub.bb")})
        QVERIFY(writeFile(file, "x"));
}

void SourcePlaceTest::unixPathOfWinePath_data() {
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("currentFolder"); // "{game}" for the game's folder
    QTest::addColumn<QString>("unixPath");      // "{game}", "{c}", "{d}" as the folders

    const QString gameAsWine = QStringLiteral("z:") + QString(game_).replace(u'/', u'\\');
    QTest::newRow("drive Z: the Unix root")
        << gameAsWine + QStringLiteral("\\main.bb") << QString() << "{game}/main.bb";
    QTest::newRow("drive letter in capitals, slashes")
        << QString(gameAsWine)
                   .replace(u'\\', u'/')
                   .replace(QStringLiteral("z:"), QStringLiteral("Z:")) +
               "/main.bb"
        << QString() << "{game}/main.bb";
    QTest::newRow("names in the wrong case") << QStringLiteral("C:\\WINDOWS\\fonts\\COURE.FON")
                                             << QString() << "{c}/windows/Fonts/coure.fon";
    QTest::newRow("the exact name where both cases exist")
        << gameAsWine + QStringLiteral("\\Sub.bb") << QString() << "{game}/Sub.bb";
    QTest::newRow("a file not there yet keeps its name")
        << QStringLiteral("c:\\bin.exe") << QString() << "{c}/bin.exe";
    // Two rules in one row: tools is matched to the existing Tools, while x.bb, which doesn't
    // exist, keeps the spelling it was given.
    QTest::newRow("another drive, its link resolved")
        << QStringLiteral("d:\\tools\\x.bb") << QString() << "{d}/Tools/x.bb";
    QTest::newRow("the long-path form") << QStringLiteral("\\\\?\\C:\\windows\\Fonts\\coure.fon")
                                        << QString() << "{c}/windows/Fonts/coure.fon";
    // No q: link exists in dosdevices. An empty result means there is no Unix path, unlike a
    // missing file on a known drive, which still gets one.
    QTest::newRow("unknown drive") << QStringLiteral("q:\\game\\main.bb") << QString() << "";
    QTest::newRow("network share")
        << QStringLiteral("\\\\server\\share\\main.bb") << QString() << "";
    QTest::newRow("relative, against the current folder")
        << QStringLiteral("inc\\helper.BB") << "{game}"
        << "{game}/Inc/Helper.bb";
    QTest::newRow("relative, up a folder") << QStringLiteral("Inc\\..\\main.bb") << "{game}"
                                           << "{game}/main.bb";
    // A leading backslash without a drive letter is taken from the Unix root, even though no
    // current folder is given.
    QTest::newRow("rooted, on the Unix root's drive")
        << QString(game_).replace(u'/', u'\\') + QStringLiteral("\\main.bb") << QString()
        << "{game}/main.bb";
    // Expected as literal text without a marker: the path comes back as it is, GAME included, and
    // isn't joined to the current folder.
    QTest::newRow("a Unix path stays") << QStringLiteral("/home/u/GAME/main.bb") << "{game}"
                                       << "/home/u/GAME/main.bb";
}

void SourcePlaceTest::unixPathOfWinePath() {
    QFETCH(QString, windowsPath);
    QFETCH(QString, currentFolder);
    QFETCH(QString, unixPath);
    currentFolder.replace(QLatin1String("{game}"), game_);
    unixPath.replace(QLatin1String("{game}"), game_)
        .replace(QLatin1String("{c}"), prefix_ + QStringLiteral("/drive_c"))
        .replace(QLatin1String("{d}"), elsewhere_);
    // The leading :: is needed because this slot has the same name as the free function and would
    // hide it.
    QCOMPARE(::unixPathOfWinePath(windowsPath, prefix_, currentFolder), unixPath);
}

void SourcePlaceTest::usesWinePrefixFromEnvironment() {
    qputenv("WINEPREFIX", prefix_.toLocal8Bit());
    QCOMPARE(winePrefix(), prefix_);
    QCOMPARE(::unixPathOfWinePath(QStringLiteral("c:\\Windows\\Fonts\\coure.fon")),
             prefix_ + QStringLiteral("/drive_c/windows/Fonts/coure.fon"));
    // The same process asks again after the variable is gone, so the prefix has to be looked up on
    // each call and not remembered from the first.
    qunsetenv("WINEPREFIX");
    QCOMPARE(winePrefix(), QDir::homePath() + QStringLiteral("/.wine"));
}

void SourcePlaceTest::fontIsCopiedIntoThePrefixAlone_data() {
    // What the prefix holds before the copy ("name -> target" a link, "name/" a folder,
    // "name" a file, "-name" read-only), and what the copy says (empty: copied).
    QTest::addColumn<QStringList>("prefix");
    QTest::addColumn<QString>("refusal");
    // Only drive_c exists, so the copy has to create windows and Fonts itself.
    QTest::newRow("a new prefix") << QStringList{"drive_c/"} << QString();
    QTest::newRow("the folders already there")
        << QStringList{"drive_c/", "drive_c/windows/", "drive_c/windows/Fonts/"} << QString();
    QTest::newRow("a link inside the prefix is fine")
        << QStringList{"real_c/", "drive_c -> real_c"} << QString();
    QTest::newRow("windows leads out of the prefix")
        << QStringList{"drive_c/", "drive_c/windows -> {outside}"}
        << "leads out of the wine prefix";
    QTest::newRow("Fonts leads out of the prefix")
        << QStringList{"drive_c/", "drive_c/windows/", "drive_c/windows/Fonts -> {outside}"}
        << "leads out of the wine prefix";
    // The link's target exists, so writing through it would overwrite a user's file outside the
    // prefix.
    QTest::newRow("a link where the font goes")
        << QStringList{"drive_c/", "drive_c/windows/", "drive_c/windows/Fonts/",
                       "drive_c/windows/Fonts/coure.fon -> {outside}/mine.fon"}
        << "already there, as a link";
    QTest::newRow("a file where the font goes")
        << QStringList{"drive_c/", "drive_c/windows/", "drive_c/windows/Fonts/",
                       "drive_c/windows/Fonts/coure.fon"}
        << "already there";
    QTest::newRow("a file where a folder goes")
        << QStringList{"drive_c/", "drive_c/windows"} << "not a folder";
}

void SourcePlaceTest::fontIsCopiedIntoThePrefixAlone() {
    QFETCH(QStringList, prefix);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    const QString root = dir.filePath("prefix");
    QVERIFY(QDir().mkpath(outside) && QDir().mkpath(root));
    QVERIFY(writeFile(outside + "/mine.fon", "the user's"));
    // Entries are created in list order and mkdir makes a single level, so a row must name each
    // parent before its children. The loop takes a copy because the marker is replaced in place.
    for (QString entry : prefix) {
        entry.replace("{outside}", outside);
        // Takes the part before the arrow, or the whole entry if there is none: "drive_c ->
        // real_c" gives the name drive_c and, below, the target real_c.
        const QString name = root + u'/' + entry.section(" -> ", 0, 0);
        if (entry.contains(" -> "))
            QVERIFY(QFile::link(entry.section(" -> ", 1), name));
        else if (entry.endsWith(u'/'))
            QVERIFY(QDir().mkdir(name));
        else
            QVERIFY(writeFile(name, "the user's"));
    }
    const QString source = dir.filePath("coure.fon");
    QVERIFY(writeFile(source, "wine's font"));
    const QString destination = root + "/drive_c/windows/Fonts/coure.fon";

    // An empty optional means the font was copied; otherwise it holds the reason for the refusal.
    const std::optional<QString> told = copyIntoWinePrefix(root, source, destination);

    QCOMPARE(told.has_value(), !refusal.isEmpty());
    if (told)
        QVERIFY2(told->contains(refusal), qPrintable(*told));
    else
        QCOMPARE(readFile(destination), QByteArray("wine's font"));
    // Nothing outside the prefix changed; the user's files are as they were.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"mine.fon"});
    QCOMPARE(readFile(outside + "/mine.fon"), QByteArray("the user's"));
    // Matches whole entries, so this holds for the plain-file row alone; the link row's entry also
    // carries its arrow and target.
    if (prefix.contains("drive_c/windows/Fonts/coure.fon"))
        QCOMPARE(readFile(destination), QByteArray("the user's"));
}

// Needs no display, as it starts only a QCoreApplication. The moc file is included because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(SourcePlaceTest)
#include "core_source_place_test.moc"
