// zandrell --editor-files writes what tells editors and the desktop what a Blitz source is
// into the user's own folders, says what it wrote and keeps a file the user changed; real vim,
// Neovim, Kate's highlighter and Geany (on an X server of its own) then take *.bb as Blitz
// BASIC, BitBake recipes as BitBake where they can tell.
#include "editor_probe.h"
#include "launcher_fixture.h"
#include "scoped_environment.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

using namespace launcher_fixture;
using namespace editor_probe;

namespace {

struct Answer {
    // Stays -1 when the program could not be started or did not end, which matches neither the 0
    // nor the 1 that the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// The environment of a user whose home is `home`. Without the XDG variables, programs fall back to
// .config, .local/share and .cache below HOME, which is where writtenFiles looks. VIMINIT and
// MYVIMRC go because they could bring the tester's own Vim settings into the run.
QProcessEnvironment userEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DISPLAY",
                             "WAYLAND_DISPLAY", "VIMINIT", "MYVIMRC"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

Answer writeEditorFilesFor(const QString& home) {
    // The braces matter: with parentheses, Launcher copy(QByteArray()) would declare a function
    // instead of an object.
    Launcher copy{QByteArray()};
    // Must come before start(), as a process takes its environment when it starts. Otherwise the
    // files would go into the home of whoever runs the test.
    copy.process().setProcessEnvironment(userEnvironment(home));
    copy.setArguments({QStringLiteral("--editor-files")});
    if (!copy.start() || !copy.waitForExit())
        return {};
    return {copy.process().exitCode(),
            QString::fromLocal8Bit(copy.process().readAllStandardOutput()), copy.standardError()};
}

// Each file in the user's folders, below HOME, and the one of resources/editors it copies.
const std::pair<const char*, const char*> writtenFiles[] = {
    {".vim/ftdetect/blitzbasic.vim", "vim/ftdetect/blitzbasic.vim"},
    {".vim/syntax/blitzbasic.vim", "vim/syntax/blitzbasic.vim"},
    {".vim/ftplugin/blitzbasic.vim", "vim/ftplugin/blitzbasic.vim"},
    {".local/share/nvim/site/ftdetect/blitzbasic.vim", "vim/ftdetect/blitzbasic.vim"},
    {".local/share/nvim/site/syntax/blitzbasic.vim", "vim/syntax/blitzbasic.vim"},
    {".local/share/nvim/site/ftplugin/blitzbasic.vim", "vim/ftplugin/blitzbasic.vim"},
    {".local/share/org.kde.syntax-highlighting/syntax/blitzbasic.xml", "kate/blitzbasic.xml"},
    {".config/geany/filedefs/filetypes.BlitzBasic.conf", "geany/filetypes.BlitzBasic.conf"},
    {".config/geany/filetype_extensions.conf", "geany/filetype_extensions.conf"},
    {".local/share/mime/packages/zandrell-blitzbasic.xml", "mime/zandrell-blitzbasic.xml"},
};

// The path of a file among the program's own editor files, named relative to their folder as in
// the second column of writtenFiles. Results are compared with these files, so a change to one of
// them needs no change to the expected contents here.
QString ours(const char* name) {
    return QDir(QStringLiteral(ZANDRELL_EDITOR_FILES)).filePath(QString::fromLatin1(name));
}

// Tells a file left alone from one replaced by a new file with equal contents, which comparing the
// bytes cannot do. Gives 0 where the path cannot be examined.
ino_t inodeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// Makes keyword lists comparable whatever their order, case, spacing or repeats: "ElseIf Then
// elseif" gives the two words elseif and then.
QSet<QString> lowerCaseWords(const QString& text) {
    QSet<QString> words;
    for (const QString& word :
         text.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words.insert(word);
    return words;
}

} // namespace

// initTestCase fills home_ and sources_ once, and the editor tests then only read them. The test
// that changes and removes written files uses a home of its own, so the order of the tests does
// not matter.
class ProgramEditorFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesFilesAndKeepsTheUsersOwn();
    void vimAndNeovimTellBlitzFromBitbake_data();
    void vimAndNeovimTellBlitzFromBitbake();
    void kateTakesBlitzOverBitbake();
    void geanyHasTheFiletype();
    void everyVersionIsRecordedAndTheKeywordsAgree();

private:
    // Holds both home_ and sources_, and removes them from the disk when the test object is
    // destroyed.
    QTemporaryDir work_;
    QString home_; // with the files written
    // The folder of sample sources that the editors are run on, laid by laySources.
    QString sources_;
};

void ProgramEditorFilesTest::initTestCase() {
    QVERIFY(work_.isValid());
    home_ = work_.filePath(QStringLiteral("home"));
    sources_ = work_.filePath(QStringLiteral("sources"));
    // If a check in initTestCase fails, Qt Test runs none of the tests, so they can rely on both
    // folders and on the written files.
    QVERIFY(QDir().mkpath(home_) && laySources(sources_));
    const Answer written = writeEditorFilesFor(home_);
    QVERIFY2(written.exitCode == 0, qPrintable(written.out + written.err));
}

// Runs the program three times on one home, each run building on what the last one left: first
// with nothing there, then after the user's changes, then with one path blocked.
void ProgramEditorFilesTest::writesFilesAndKeepsTheUsersOwn() {
    QTemporaryDir home;
    Answer answer = writeEditorFilesFor(home.path());
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.err, QString());
    for (const auto& [written, source] : writtenFiles) {
        const QString path = home.filePath(QString::fromLatin1(written));
        // The line feed after the path makes sure that the whole path was reported, not just the
        // start of a longer one.
        QVERIFY2(answer.out.contains(QStringLiteral("Wrote %1\n").arg(path)),
                 qPrintable(answer.out));
        QCOMPARE(readFile(path), readFile(ours(source)));
    }
    // The database can only be updated where the tool is installed; without it, only the copied
    // files are checked.
    if (available(QStringLiteral("update-mime-database"))) {
        QVERIFY2(answer.out.contains("Updated the MIME database in " +
                                     home.filePath(".local/share/mime")),
                 qPrintable(answer.out));
        QVERIFY(QFileInfo::exists(home.filePath(".local/share/mime/mime.cache")));
    }

    // The user changed one, removed one, and has a Geany extension list of their own.
    const QString changed = home.filePath(QStringLiteral(".vim/syntax/blitzbasic.vim"));
    // The shipped contents plus one line, so the file still looks like Zandrell's but is no longer
    // equal to it. It must be kept byte for byte.
    const QByteArray changedContent = readFile(changed) + "hi link blitzComment Special\n";
    QVERIFY(writeFile(changed, changedContent));
    const QString removed =
        home.filePath(QStringLiteral(".local/share/org.kde.syntax-highlighting/syntax/"
                                     "blitzbasic.xml"));
    QVERIFY(QFile::remove(removed));
    const QString own = home.filePath(QStringLiteral(".config/geany/filetype_extensions.conf"));
    // A valid list without a BlitzBasic entry. The program must not add one itself, but tell the
    // user which line to add.
    const QByteArray ownContent = "[Extensions]\nMake=Makefile*;*.mk;\n";
    QVERIFY(writeFile(own, ownContent));
    const QString untouched = home.filePath(QStringLiteral(".vim/ftdetect/blitzbasic.vim"));
    // Taken before the second run, to be compared after it: a file that is up to date must not be
    // replaced even by an equal one.
    const ino_t untouchedInode = inodeOf(untouched);

    // The second run meets each case at once: a changed file and a foreign one are kept, a removed
    // one is written again, and an unchanged one is reported as up to date. Keeping a file is no
    // failure, so the exit code is still 0.
    answer = writeEditorFilesFor(home.path());
    QCOMPARE(answer.exitCode, 0);
    QVERIFY2(answer.out.contains("Kept " + changed + ": it differs from Zandrell's"),
             qPrintable(answer.out));
    QCOMPARE(readFile(changed), changedContent);
    QVERIFY2(answer.out.contains("Kept " + own + ": ") &&
                 answer.out.contains("add the line \"BlitzBasic=*.bb;\""),
             qPrintable(answer.out));
    QCOMPARE(readFile(own), ownContent);
    QVERIFY2(answer.out.contains("Wrote " + removed + "\n"), qPrintable(answer.out));
    QCOMPARE(readFile(removed), readFile(ours("kate/blitzbasic.xml")));
    QVERIFY2(answer.out.contains(untouched + " is up to date\n"), qPrintable(answer.out));
    QCOMPARE(inodeOf(untouched), untouchedInode);

    // Where a file cannot be written, it says so and fails, and writes the others.
    const QString blocked = home.filePath(".local/share/nvim/site/ftdetect/blitzbasic.vim");
    // A folder in the file's place blocks the write even for root, whom missing permissions would
    // not stop. The Kate file is removed again so that its return shows that the other files are
    // still written.
    QVERIFY(QFile::remove(blocked) && QDir().mkpath(blocked) && QFile::remove(removed));
    answer = writeEditorFilesFor(home.path());
    QCOMPARE(answer.exitCode, 1);
    QVERIFY2(answer.err.contains("Cannot write " + blocked + ": something other than a file"),
             qPrintable(answer.err));
    // A failed run reports nothing on standard output, although the check below shows that it did
    // write a file.
    QCOMPARE(answer.out, QString());
    QCOMPARE(readFile(removed), readFile(ours("kate/blitzbasic.xml")));
}

void ProgramEditorFilesTest::vimAndNeovimTellBlitzFromBitbake_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("blitz");
    // Each editor gets one row per sample source and one for a new file, with names such as "vim,
    // new file". An editor that is not installed thus skips its own rows only.
    for (const char* editor : {"vim", "nvim"}) {
        for (const Source& source : sources)
            QTest::addRow("%s, %s", editor, source.name)
                << QString::fromLatin1(editor) << QString::fromLatin1(source.name) << source.blitz;
        // A new file has no content to tell by.
        QTest::addRow("%s, new file", editor)
            << QString::fromLatin1(editor) << QStringLiteral("game/new.bb") << true;
    }
}

void ProgramEditorFilesTest::vimAndNeovimTellBlitzFromBitbake() {
    QFETCH(QString, editor);
    QFETCH(QString, file);
    QFETCH(bool, blitz);
    if (!available(editor))
        QSKIP("needs vim-nox and neovim (scripts/install-deps.sh test)");
    const QString view = editorView(editor, QDir(sources_).filePath(file), userEnvironment(home_));
    // The last argument is true when the file is not on the disk, as for a new one; the view is
    // then judged without contents to go by.
    QVERIFY2(viewsAsItShould(view, blitz, !QFileInfo::exists(QDir(sources_).filePath(file))),
             qPrintable(view));
}

void ProgramEditorFilesTest::kateTakesBlitzOverBitbake() {
    const QString highlighter = QStringLiteral("kate-syntax-highlighter");
    if (!available(highlighter))
        QSKIP("needs libkf5syntaxhighlighting-tools (scripts/install-deps.sh test)");
    const QString source = QDir(sources_).filePath(QStringLiteral("game/other.bb"));
    QProcessEnvironment environment = userEnvironment(home_);
    // Without ours, KSyntaxHighlighting's own BitBake definition takes *.bb.
    QTemporaryDir bare;
    // Both variables point to an empty folder, so neither the user's nor the system's definition
    // files are found and only those built into the library remain.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), bare.path());
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), bare.path());
    // The control for the check below: the same source is BitBake without the written definition,
    // so a different answer can only come from the files in home_.
    QVERIFY(runIn(environment, highlighter, {source}).out.contains("Definition (Bitbake)"));

    // Built anew, since the variables set above would keep the highlighter from finding the
    // definition below HOME.
    environment = userEnvironment(home_);
    const Outcome html = runIn(environment, highlighter, {source});
    QVERIFY2(html.out.contains("Definition (Blitz BASIC)"), qPrintable(html.out));
    // The definition loads and highlights: the declared function's name, the comment.
    const Outcome traced =
        runIn(environment, highlighter, {"-f", "ansi", "--syntax-trace=format", source});
    QVERIFY2(traced.out.contains("Declared Name") && traced.out.contains("Comment") &&
                 traced.out.contains("Keyword"),
             qPrintable(traced.out));
}

void ProgramEditorFilesTest::geanyHasTheFiletype() {
    if (!available(QStringLiteral("geany")))
        QSKIP("needs geany (scripts/install-deps.sh test)");
    // Geany as the user starts it, on a copy of the folder written, which it writes into.
    QTemporaryDir geanyHome;
    // Nothing that other tests share: its socket's file (kept in the cache folder), a session
    // bus and the accessibility bus, which it does not need here.
    const ScopedEnvironment alone({"XDG_CACHE_HOME=" + geanyHome.filePath("cache"),
                                   "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"});
    const QString config = geanyHome.filePath(QStringLiteral("geany"));
    const QString written = QDir(home_).filePath(QStringLiteral(".config/geany"));
    // Creates the configuration folder along with filedefs, and must come first, because
    // QFile::copy does not create missing folders.
    QVERIFY(QDir().mkpath(config + "/filedefs"));
    for (const char* file : {"filetype_extensions.conf", "filedefs/filetypes.BlitzBasic.conf"})
        QVERIFY(QFile::copy(QDir(written).filePath(file), QDir(config).filePath(file)));
    QProcess geany;
    // Errors and output arrive in one stream, so the readAll() in the messages below shows both.
    geany.setProcessChannelMode(QProcess::MergedChannels);
    const QString source = QDir(sources_).filePath(QStringLiteral("game/main.bb"));
    geany.start(QStringLiteral("geany"),
                {"--config", config, "--no-plugins", "--no-terminal", "--no-ctags", source});
    QVERIFY(geany.waitForStarted());
    // Its own socket (one per configuration folder) answers once the file is open.
    QString listed;
    // Each poll starts a second Geany that asks the first for its open files. The wait also ends
    // when the first has exited, so as not to run out the full time; waitForFinished below then
    // returns false, as no process is left to wait for, and the test still fails.
    const bool opened = waitFor([&] {
        listed = run("geany", {"--config", config, "--list-documents"});
        return listed == source || geany.state() == QProcess::NotRunning;
    });
    // Where a Geany that never opens the file waits, for the next time.
    const QString waits =
        QString::fromUtf8(readFile(QStringLiteral("/proc/%1/stack").arg(geany.processId())));
    QVERIFY2(opened,
             qPrintable("Geany lists \"" + listed + "\" and waits in:\n" + waits + "\nIt says:\n" +
                        geany.readAll() + "\nits folder holds: " +
                        QDir(config)
                            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                            .join(u' ')));
    // Ended, it keeps its session: each open file with its filetype.
    geany.terminate();
    // The session is read only after Geany has ended, since it is saved on the way out.
    QVERIFY(geany.waitForFinished(30000));
    const QString session = QString::fromUtf8(editor_probe::geanySession(config));
    // The entry's fields are separated by semicolons and the second is the filetype:
    // "FILE_NAME_0=0;BlitzBasic;..." gives BlitzBasic. The multiline option lets ^ match at the
    // start of each line, not only at the start of the text.
    const QRegularExpressionMatch open =
        QRegularExpression(QStringLiteral("^FILE_NAME_0=[^;]*;([^;]*);"),
                           QRegularExpression::MultilineOption)
            .match(session);
    QVERIFY2(open.hasMatch(), qPrintable(session + geany.readAll()));
    QCOMPARE(open.captured(1), QStringLiteral("BlitzBasic"));

    // Its build commands' error pattern reads what the build commands print.
    const QString conf =
        QString::fromUtf8(readFile(QDir(written).filePath("filedefs/filetypes.BlitzBasic.conf")));
    // Takes the pattern from the written file itself, so the message below is matched with what
    // Geany will really use.
    const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("^error_regex=(.*)$"),
                                                               QRegularExpression::MultilineOption)
                                                .match(conf);
    QVERIFY(pattern.hasMatch());
    const QRegularExpressionMatch error =
        QRegularExpression(pattern.captured(1))
            .match(QStringLiteral("/home/me/my game/main.bb:3:18: error: Expecting expression"));
    QVERIFY(error.hasMatch());
    QCOMPARE(error.captured(1), QStringLiteral("/home/me/my game/main.bb"));
    QCOMPARE(error.captured(2), QStringLiteral("3"));
    QCOMPARE(error.captured(3), QStringLiteral("18"));
    // The quotes around %f keep a path with spaces one argument. The line feeds on both sides make
    // this a match of the whole line.
    QVERIFY(conf.contains("\nFT_00_CM=zandrell --check \"%f\"\n"));
}

// --editor-files replaces a file only where it is a version the program shipped: each file's
// present version is among them. vim, Kate and Geany highlight the same keywords.
void ProgramEditorFilesTest::everyVersionIsRecordedAndTheKeywordsAgree() {
    // After changing one of the editor files, add its new hash here and keep the old ones: a copy
    // written by an earlier version is recognised, and so replaced, only by its recorded hash.
    const QByteArray versions = readFile(ours("versions.sha256"));
    for (const auto& [written, source] : writtenFiles) {
        const QByteArray hash =
            QCryptographicHash::hash(readFile(ours(source)), QCryptographicHash::Sha256).toHex();
        // One line per version, as sha256sum prints it: the hash in lower-case hexadecimal, two
        // spaces and the path below the editor files' folder.
        QVERIFY2(versions.contains(hash + "  " + source + "\n"),
                 qPrintable(QStringLiteral("versions.sha256 lacks %1's present version %2")
                                .arg(QLatin1String(source), QLatin1String(hash))));
    }

    const QString kate = QString::fromUtf8(readFile(ours("kate/blitzbasic.xml")));
    QString kateWords;
    for (const QRegularExpressionMatch& item :
         QRegularExpression(QStringLiteral("<item>(\\w+)</item>")).globalMatch(kate))
        kateWords += item.captured(1) + u' ';
    // Joins Vim's continuation lines, which begin with six spaces and a backslash, to the line
    // before. Otherwise the pattern below, which ends at the line's end, would miss the words on
    // them. A continuation with another indent would not be joined.
    const QString vim = QString::fromUtf8(readFile(ours("vim/syntax/blitzbasic.vim")))
                            .replace(QStringLiteral("\n      \\"), QStringLiteral(" "));
    QString vimWords;
    // Collects the words after each group's name. Groups whose names begin with blitzTodo are left
    // out, as their words are not compared with the other editors' keywords.
    for (const QRegularExpressionMatch& line :
         QRegularExpression(QStringLiteral("^syn keyword blitz(?!Todo)\\w+ (.*)$"),
                            QRegularExpression::MultilineOption)
             .globalMatch(vim))
        vimWords += line.captured(1) + u' ';
    const QString geany = QString::fromUtf8(readFile(ours("geany/filetypes.BlitzBasic.conf")));
    QString geanyWords;
    // Geany's keywords are spread over three lists, and only their union is compared: which list
    // holds a word makes no difference here.
    for (const QRegularExpressionMatch& line :
         QRegularExpression(QStringLiteral("^(?:instructions|registers|directives)=(.*)$"),
                            QRegularExpression::MultilineOption)
             .globalMatch(geany))
        geanyWords += line.captured(1) + u' ';
    // Guards the comparisons below: if the patterns stopped matching, three empty sets would be
    // equal and the test would pass without comparing anything.
    QVERIFY(lowerCaseWords(kateWords).contains(QStringLiteral("elseif")));
    // Both are compared with Kate's set, so a keyword added for one editor must be added for all
    // three.
    QCOMPARE(lowerCaseWords(vimWords), lowerCaseWords(kateWords));
    QCOMPARE(lowerCaseWords(geanyWords), lowerCaseWords(kateWords));
}

// No GUI application is needed in the test itself, as the editors run as processes of their own.
QTEST_GUILESS_MAIN(ProgramEditorFilesTest)
#include "program_editor_files_test.moc"
