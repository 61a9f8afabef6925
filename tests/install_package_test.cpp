// The Debian package that cpack makes from this build: lintian finds no error in it, it
// depends on Debian's package names, and it installs into a fresh root (dpkg --root) and is
// removed from it without a trace; it carries the files that tell editors and the desktop
// what a Blitz source is.
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
};

Result run(const QString& program, const QStringList& arguments, const QString& folder = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Every file (not folder) below `root`, relative to it.
QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class InstallPackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lintianFindsNoError();
    void dependsOnPackageNames();
    void installsIntoFreshRootAndRemovesCleanly();

private:
    QTemporaryDir work_;
    QString package_;
};

void InstallPackageTest::initTestCase() {
    QVERIFY(work_.isValid());
    const Result made = run(QStringLiteral(CPACK_COMMAND), {"-G", "DEB", "-B", work_.path()},
                            QStringLiteral(ZANDRELL_BUILD_DIR));
    QVERIFY2(made.exitCode == 0, qPrintable(made.out));
    const QStringList packages = QDir(work_.path()).entryList({"zandrell_*.deb"}, QDir::Files);
    QCOMPARE(packages.size(), 1);
    package_ = QDir(work_.path()).filePath(packages.first());
}

void InstallPackageTest::lintianFindsNoError() {
    const Result checked = run("lintian", {"--fail-on", "error", package_});
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.out));
    QVERIFY2(!QRegularExpression("^E: ", QRegularExpression::MultilineOption)
                  .match(checked.out)
                  .hasMatch(),
             qPrintable(checked.out));
}

void InstallPackageTest::dependsOnPackageNames() {
    const Result depends = run("dpkg-deb", {"--field", package_, "Depends"});
    QCOMPARE(depends.exitCode, 0);
    const QStringList entries = depends.out.trimmed().split(", ", Qt::SkipEmptyParts);
    QVERIFY2(entries.size() >= 3, qPrintable(depends.out));
    bool widgets = false;
    for (const QString& entry : entries) {
        // A package name with an optional version, never a file.
        const QRegularExpressionMatch name =
            QRegularExpression(R"(^([a-z0-9][a-z0-9+.-]+)( \([<>=]+ [^)]+\))?$)").match(entry);
        QVERIFY2(name.hasMatch(), qPrintable(entry));
        // A real package of this system, which provides the program's libraries here (a
        // package of two architectures answers twice).
        const Result status =
            run("dpkg-query", {"--show", "--showformat=${Status}", name.captured(1)});
        QVERIFY2(status.out.startsWith("install ok installed"),
                 qPrintable(entry + ": " + status.out));
        widgets = widgets || name.captured(1) == "libqt6widgets6";
    }
    QVERIFY2(widgets, qPrintable(depends.out));
}

void InstallPackageTest::installsIntoFreshRootAndRemovesCleanly() {
    const QString root = work_.filePath(QStringLiteral("root"));
    const QString admin = QDir(root).filePath(QStringLiteral("var/lib/dpkg"));
    QVERIFY(QDir().mkpath(admin + "/info") && QDir().mkpath(admin + "/updates"));
    for (const char* name : {"status", "available"}) {
        QFile file(QDir(admin).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QStringList dpkg = {"--root=" + root, "--log=/dev/null", "--force-not-root",
                              // The fresh root has none of the libraries; this system has.
                              "--force-depends"};

    Result installed = run("dpkg", dpkg + QStringList{"--install", package_});
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.out));

    // The program runs (on this system's libraries), found where the desktop looks for it.
    const Result version = run(QDir(root).filePath("usr/bin/zandrell"), {"--version"});
    QCOMPARE(version.out, QStringLiteral("zandrell 1.0\n"));
    const QString entry =
        QDir(root).filePath("usr/share/applications/io.github.zandrell.Zandrell.desktop");
    const Result valid = run("desktop-file-validate", {entry});
    QVERIFY2(valid.exitCode == 0 && valid.out.isEmpty(), qPrintable(valid.out));
    // The icon the entry names, in the sizes of the hicolor theme, each as large as its folder.
    QFile desktopEntry(entry);
    QVERIFY(desktopEntry.open(QIODevice::ReadOnly));
    QVERIFY(desktopEntry.readAll().contains("\nIcon=io.github.zandrell.Zandrell\n"));
    // The AppStream metadata under the same id, naming the entry.
    QFile metainfo(
        QDir(root).filePath("usr/share/metainfo/io.github.zandrell.Zandrell.metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QVERIFY(metainfo.readAll().contains(
        "<launchable type=\"desktop-id\">io.github.zandrell.Zandrell.desktop</launchable>"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(QDir(root).filePath(
            QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/io.github.zandrell.Zandrell.png")
                .arg(size)));
        QCOMPARE(icon.size(), QSize(size, size));
    }

    // What tells editors and the desktop what a Blitz source is, where each reads it.
    for (const char* file : {"usr/share/mime/packages/zandrell-blitzbasic.xml",
                             "usr/share/org.kde.syntax-highlighting/syntax/blitzbasic.xml",
                             "usr/share/geany/filedefs/filetypes.BlitzBasic.conf",
                             "usr/share/vim/vimfiles/ftdetect/blitzbasic.vim",
                             "usr/share/vim/vimfiles/syntax/blitzbasic.vim",
                             "usr/share/vim/vimfiles/ftplugin/blitzbasic.vim",
                             "usr/share/nvim/site/ftdetect/blitzbasic.vim",
                             "usr/share/nvim/site/syntax/blitzbasic.vim",
                             "usr/share/nvim/site/ftplugin/blitzbasic.vim"})
        QVERIFY2(QFileInfo(QDir(root).filePath(QString::fromLatin1(file))).isFile(), file);

    Result removed = run("dpkg", dpkg + QStringList{"--purge", "zandrell"});
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.out));
    // Only dpkg's own records remain.
    QStringList left;
    for (const QString& file : filesBelow(root)) {
        if (!file.startsWith("var/lib/dpkg/"))
            left << file;
    }
    QCOMPARE(left, QStringList());
    QVERIFY(!QFileInfo::exists(QDir(root).filePath("usr/bin")) ||
            QDir(QDir(root).filePath("usr/bin")).isEmpty());
}

QTEST_GUILESS_MAIN(InstallPackageTest)
#include "install_package_test.moc"
