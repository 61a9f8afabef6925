#include "clean_start.h"
#include "editor.h"
#include "scoped_environment.h"
#include "stand_in.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The _data functions keep these types in table columns, which hold QVariants, so QFETCH can get
// them back only if they are declared as metatypes.
Q_DECLARE_METATYPE(EditorCommand)
Q_DECLARE_METATYPE(std::optional<EditorCommand>)
using FileList = QList<QPair<QString, QByteArray>>;

// How a command shows in a failed comparison.
char* toString(const EditorCommand& command) {
    // Program and arguments are printed as one list of separate strings, so a blank inside an
    // argument can be told from a break between two. Qt Test frees the returned buffer.
    return QTest::toString(QStringList{command.program} + command.arguments);
}

namespace {

// The blank in the folder name shows that a path stays one argument. The tests that use this path
// only build commands, so nothing here creates the file.
const QString sourceFile = QStringLiteral("/home/u/my game/main.bb");

// Makes the XDG folders those of `root` alone, so that the machine's own defaults stay out.
void useXdgFoldersIn(ScopedEnvironment& environment, const QString& root) {
    // HOME is moved too because it is the fallback when an XDG variable cannot be used: the row
    // with a relative XDG_CONFIG_HOME expects home/.config to be read. The folders are only named
    // here; a test creates those it needs.
    environment.set("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
    environment.set("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    environment.set("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc-xdg")).toLocal8Bit());
    environment.set("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    environment.set("XDG_DATA_DIRS", (root + QStringLiteral("/usr-share")).toLocal8Bit());
    // Without a desktop name no desktop's own list, such as kde-mimeapps.list, applies unless a
    // row sets the variable again.
    environment.unset("XDG_CURRENT_DESKTOP");
}

// Text in `more` lands in the same [Desktop Entry] group, after Exec, so it must be whole lines
// ending in a newline. The fixed Name is what the code %c expands to: "--title=%c" gives
// "--title=Editor".
QByteArray desktopEntry(const QByteArray& exec, const QByteArray& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + exec + "\n" + more;
}

} // namespace

// The editor's command line: the table of editors, the user's own command, its file, and the
// desktop's default application found as xdg-mime finds it.
class EditorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test and around each row of a table, so rows
    // cannot see each other's files.
    void init();
    void cleanup();
    // A slot ending in _data fills the table for the slot of the same name without that ending. Qt
    // Test pairs them by name alone, so both must be renamed together.
    void editorsTakeThePlaceTheirWay_data();
    void editorsTakeThePlaceTheirWay();
    void templateWordsAreSplitBeforeTheFileGoesIn_data();
    void templateWordsAreSplitBeforeTheFileGoesIn();
    void editorFileKeepsOneDocumentedCommand();
    void editorFileFailuresAreSentences();
    void desktopDefaultFoundAsXdgMimeFindsIt_data();
    void desktopDefaultFoundAsXdgMimeFindsIt();
    void opensTheDesktopDefaultAtThePlace();
    void opensTheUsersOwnCommandFirst();
    void failuresToOpenAreSentences();
    void editorStartsCleanInSessionOfItsOwn();
    void anEditorThatCannotBeToldTheLineIsSaidOnce();

private:
    // Replaced by the next init, not by cleanup, so the last folder stays until this object is
    // destroyed.
    std::unique_ptr<QTemporaryDir> root_;
    // What a test changes of the environment, put back after each test and each row.
    std::unique_ptr<ScopedEnvironment> environment_;
};

// A failed QVERIFY leaves init early, and Qt Test then skips the test itself, so no test runs
// against an invalid folder or the machine's real settings.
void EditorTest::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    environment_ = std::make_unique<ScopedEnvironment>();
    useXdgFoldersIn(*environment_, root_->path());
}

// Runs after a failed test too. QCOMPARE and QVERIFY return from the test at once, so putting the
// environment back cannot be left to the end of a test's body.
void EditorTest::cleanup() {
    environment_.reset();
}

void EditorTest::editorsTakeThePlaceTheirWay_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("arguments");

    const QString f = sourceFile;
    QTest::newRow("Kate") << "kate" << 12 << 5 << QStringList{"--line", "12", "--column", "5", f};
    // The table is searched by the last part of the path, while the command keeps the full path.
    QTest::newRow("Kate by path, line only")
        << "/usr/bin/kate" << 12 << 0 << QStringList{"--line", "12", f};
    QTest::newRow("VS Code") << "code" << 12 << 5 << QStringList{"--goto", f + ":12:5"};
    // A backslash is an ordinary file name character on Unix, so the lookup must cut the folder at
    // backslashes itself, and drop ".exe", to recognise this program there.
    QTest::newRow("VS Code on Windows") << R"(C:\Program Files\Microsoft VS Code\Code.exe)" << 12
                                        << 5 << QStringList{"--goto", f + ":12:5"};
    QTest::newRow("VSCodium, line only") << "codium" << 7 << 0 << QStringList{"--goto", f + ":7"};
    QTest::newRow("gedit") << "gedit" << 12 << 5 << QStringList{"+12:5", f};
    QTest::newRow("GNOME Text Editor: the place after the file")
        << "gnome-text-editor" << 12 << 5 << QStringList{f, "+12:5"};
    // The given column 5 becomes 5 - 1 = 4 for an editor that counts from 0; its line stays 12.
    QTest::newRow("Geany counts columns from 0")
        << "geany" << 12 << 5 << QStringList{"--line", "12", "--column", "4", f};
    QTest::newRow("Sublime Text") << "subl" << 12 << 5 << QStringList{f + ":12:5"};
    QTest::newRow("Sublime Text by its program")
        << "/opt/sublime_text/sublime_text" << 12 << 0 << QStringList{f + ":12"};
    QTest::newRow("Mousepad counts columns from 0")
        << "mousepad" << 12 << 5 << QStringList{"--line", "12", "--column", "4", f};
    // The column is known here but is left out, because the expected form for this editor has room
    // for the line only.
    QTest::newRow("Pluma: the line") << "pluma" << 12 << 5 << QStringList{"+12", f};
    QTest::newRow("xed: the line") << "xed" << 12 << 5 << QStringList{"+12", f};
    QTest::newRow("Emacs") << "emacs" << 12 << 5 << QStringList{"+12:5", f};
    QTest::newRow("emacsclient, line only") << "emacsclient" << 3 << 0 << QStringList{"+3", f};
    QTest::newRow("Notepad++") << R"(C:\Program Files\Notepad++\notepad++.exe)" << 12 << 5
                               << QStringList{"-n12", "-c5", f};
    QTest::newRow("known editor, no line") << "kate" << 0 << 0 << QStringList{f};
    // Options are not guessed for a name outside the table; the place is dropped and the file
    // still opens.
    QTest::newRow("unknown editor: the file alone") << "nano" << 12 << 5 << QStringList{f};
    // The lookup ignores case and the ".exe" ending, yet the program to start must stay "KATE.EXE"
    // as given.
    QTest::newRow("name in capitals")
        << "KATE.EXE" << 2 << 1 << QStringList{"--line", "2", "--column", "1", f};
}

void EditorTest::editorsTakeThePlaceTheirWay() {
    QFETCH(QString, program);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, arguments);
    // Comparing whole commands also checks that the program comes back unchanged. The extra
    // parentheses keep the comma inside the braces from being read as a macro argument separator.
    QCOMPARE(editorCommandFor(program, sourceFile, line, column),
             (EditorCommand{program, arguments}));
}

// The column has no place in the table because the test passes 5 for each row; so {column} gives 5
// and {column0} gives 4.
void EditorTest::templateWordsAreSplitBeforeTheFileGoesIn_data() {
    QTest::addColumn<QString>("commandTemplate");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<std::optional<EditorCommand>>("command");

    // Filling the template before splitting it would let these quotes and blanks break the path
    // into several words. Filling it in repeated passes would turn the {line} in the file's name
    // into 12. Both would show as a wrong argument.
    const QString odd = QStringLiteral(R"(/home/u/my "odd" game/it's {line}; rm -rf ~.bb)");
    QTest::newRow("options and file")
        << "kate --line {line} --column {column} {file}" << sourceFile << 12
        << std::optional(EditorCommand{"kate", {"--line", "12", "--column", "5", sourceFile}});
    QTest::newRow("a file name with blanks, quotes and braces stays one word")
        << "edit -g {file}:{line}:{column}" << odd << 12
        << std::optional(EditorCommand{"edit", {"-g", odd + ":12:5"}});
    // Quotes hold a word together and are then removed: "--at={line} {column}" becomes the single
    // argument "--at=12 5".
    QTest::newRow("quoted program with a blank")
        << R"("/opt/My Editor/edit" "--at={line} {column}" {file})" << sourceFile << 12
        << std::optional(EditorCommand{"/opt/My Editor/edit", {"--at=12 5", sourceFile}});
    QTest::newRow("no {file}: the file comes last")
        << "myedit --new" << sourceFile << 12
        << std::optional(EditorCommand{"myedit", {"--new", sourceFile}});
    // A place of 0 is unknown, but the option in the template needs some number, so {line} falls
    // back to 1 instead of giving "+0".
    QTest::newRow("no line known: 1") << "edit +{line} {file}" << sourceFile << 0
                                      << std::optional(EditorCommand{"edit", {"+1", sourceFile}});
    QTest::newRow("{column0} for editors that count from 0")
        << "geany --line {line} --column {column0} {file}" << sourceFile << 12
        << std::optional(EditorCommand{"geany", {"--line", "12", "--column", "4", sourceFile}});
    // Blanks alone give no words, so there is no program and the result is an empty optional with
    // a reason.
    QTest::newRow("empty") << "   " << sourceFile << 12 << std::optional<EditorCommand>();
    // No program: the file must never become the program that runs.
    QTest::newRow("an empty word") << R"("")" << sourceFile << 12 << std::optional<EditorCommand>();
    QTest::newRow("an empty word first")
        << R"("" {file})" << sourceFile << 12 << std::optional<EditorCommand>();
    QTest::newRow("the file as the program")
        << "{file} --line {line}" << sourceFile << 12 << std::optional<EditorCommand>();
    // An open quote is refused instead of being taken to run to the end, since the intended words
    // cannot be known.
    QTest::newRow("quote left open")
        << R"(edit "{file})" << sourceFile << 12 << std::optional<EditorCommand>();
}

void EditorTest::templateWordsAreSplitBeforeTheFileGoesIn() {
    QFETCH(QString, commandTemplate);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(std::optional<EditorCommand>, command);
    QString whyNot;
    // The fixed 5 is the column behind the expected values of all rows.
    QCOMPARE(editorCommandFromTemplate(commandTemplate, file, line, 5, &whyNot), command);
    // Exactly one of the two must be there: a command with no reason, or a reason with no command.
    // Callers can then show whyNot whenever the optional is empty.
    QCOMPARE(whyNot.isEmpty(), command.has_value());
}

// Follows one settings file through its states in order: missing, saved, cleared, edited by hand,
// and replaced by a link. Each step relies on what the one before left at `path`.
void EditorTest::editorFileKeepsOneDocumentedCommand() {
    const QString folder = root_->path();
    QCOMPARE(editorSettingsPathBeside(folder + QStringLiteral("/bcc.cfg")),
             folder + QStringLiteral("/editor.cfg"));
    const QString path = editorSettingsPathBeside(folder + QStringLiteral("/bcc.cfg"));
    // A missing file reads as an empty command, the same answer as a file that holds only the
    // explanation.
    QCOMPARE(loadEditorCommand(path), QString());

    const QString command = QStringLiteral(R"("/opt/My Editor/edit" --line {line} {file})");
    QCOMPARE(saveEditorCommand(path, command), std::nullopt);
    // The command comes back with its quotes and placeholders as typed; splitting and filling wait
    // until an editor is opened.
    QCOMPARE(loadEditorCommand(path), command);
    const QByteArray written = readFile(path);
    // The explanation has to consist of comment lines, or loading would take its first line as the
    // command.
    QVERIFY2(written.startsWith('#'), written);
    for (const char* word : {"{file}", "{line}", "{column}", "default application"})
        QVERIFY2(written.contains(word), word);

    // An empty command keeps the explanation and means the desktop's default.
    QCOMPARE(saveEditorCommand(path, QString()), std::nullopt);
    QCOMPARE(loadEditorCommand(path), QString());
    QVERIFY(readFile(path).contains("{file}"));

    // Written by hand: comments, blank lines and CR LF around the one command.
    QVERIFY(writeFile(path, "# mine\r\n\r\n   # indented comment\r\n  geany +{line} {file}  \r\n"
                            "ignored second line\r\n"));
    // The first line that is neither blank nor a comment wins. Blanks before a "#" do not stop it
    // from starting a comment, and the blanks and the CR around the command are cut off.
    QCOMPARE(loadEditorCommand(path), QStringLiteral("geany +{line} {file}"));

    // Kept in the user's own dotfiles through a link, private: saved there, link and mode kept.
    const QString kept = folder + QStringLiteral("/dotfiles/editor.cfg");
    QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
    QVERIFY(writeFile(kept, "kate {file}\n"));
    // The owner-only mode is set so that the last check can notice if saving widens it.
    QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
    // The old file must go first, because QFile::link fails when something already stands at the
    // link's name.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(kept, path));
    QCOMPARE(saveEditorCommand(path, QStringLiteral("geany {file}")), std::nullopt);
    // Writing a new file and renaming it over `path` would replace the link with a plain file and
    // leave the linked one stale. The save therefore has to reach the link's target, which the
    // next check reads directly.
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(loadEditorCommand(kept), QStringLiteral("geany {file}"));
    // Qt reports the current user's rights as well as the owner's, so mode 0600 shows as four
    // flags. A right for the group or others would make the comparison fail.
    QCOMPARE(QFile::permissions(kept),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void EditorTest::editorFileFailuresAreSentences() {
    const QString path = root_->path() + QStringLiteral("/editor.cfg");
    QVERIFY(writeFile(path, "kept\n"));
    // Loading returns one line, so a saved "a\nb" would come back as "a". Saving refuses it
    // instead of losing the rest.
    const std::optional<QString> twoLines = saveEditorCommand(path, QStringLiteral("a\nb"));
    QVERIFY(twoLines && twoLines->contains(QLatin1String("one line")));
    // A command starting with "#" would be read back as a comment, that is, as no command at all.
    QVERIFY(saveEditorCommand(path, QStringLiteral("#edit {file}")).has_value());
    // Both refusals must come before anything is written: the earlier content is still whole.
    QCOMPARE(readFile(path), QByteArray("kept\n"));

    // A named pipe in its place is never waited on: it is refused, and said.
    const QString pipe = root_->path() + QStringLiteral("/pipe/editor.cfg");
    QVERIFY(QDir().mkpath(QFileInfo(pipe).absolutePath()));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString whyNot;
    QCOMPARE(loadEditorCommand(pipe, &whyNot), QString());
    QVERIFY2(whyNot.contains(QLatin1String("not a regular file")), qPrintable(whyNot));
    const QString source = root_->path() + QStringLiteral("/main.bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    // The reason is passed on word for word. An unreadable settings file stops the opening; it
    // does not quietly fall back to the desktop's default.
    QCOMPARE(openInEditor(source, 1, 1, pipe), whyNot);

    // Saving does not create the missing folder, and the sentence has to name the path so the user
    // can see where it failed.
    const QString unwritable = root_->path() + QStringLiteral("/no such folder/editor.cfg");
    const std::optional<QString> failed = saveEditorCommand(unwritable, QStringLiteral("kate"));
    QVERIFY(failed.has_value());
    QVERIFY2(failed->contains(QLatin1String("no such folder")), qPrintable(*failed));
}

void EditorTest::desktopDefaultFoundAsXdgMimeFindsIt_data() {
    // Files under the test's root ({root} stands for it), extra environment, and the command.
    QTest::addColumn<FileList>("files");
    // Each string is NAME=value. These are applied after the defaults from init and may override
    // them.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<std::optional<EditorCommand>>("command");

    using Files = FileList;
    // The -b before %U shows that an entry's own options are kept, with the place and the file put
    // in where the code stood.
    const QByteArray kate = desktopEntry("kate -b %U");
    const QByteArray gedit = desktopEntry("gedit %U");
    const QStringList kateArguments{"-b", "--line", "12", "--column", "5", sourceFile};
    const EditorCommand kateCommand{"kate", kateArguments};
    const EditorCommand geditCommand{"gedit", {"+12:5", sourceFile}};
    // One list ends in a semicolon and the other does not, so both ways of writing the value are
    // covered.
    const QByteArray defaultKate = "[Default Applications]\ntext/plain=org.kde.kate.desktop;\n";
    const QByteArray defaultGedit = "[Default Applications]\ntext/plain=org.gnome.gedit.desktop\n";
    // One editor is in the user's data folder and the other in the system's, so the rows search
    // both.
    const Files editors{{"data/applications/org.kde.kate.desktop", kate},
                        {"usr-share/applications/org.gnome.gedit.desktop", gedit}};

    QTest::newRow("user's default") << Files{{"config/mimeapps.list", defaultKate}} + editors
                                    << QStringList() << std::optional(kateCommand);
    QTest::newRow("the user's list beats the system's")
        << Files{{"config/mimeapps.list", defaultGedit}, {"etc-xdg/mimeapps.list", defaultKate}} +
               editors
        << QStringList() << std::optional(geditCommand);
    // XDG_CURRENT_DESKTOP is a list split at colons, and its names are put in lower case to form
    // the file name. No list exists for "ubuntu", so "KDE" leads to kde-mimeapps.list, which comes
    // before the plain mimeapps.list beside it.
    QTest::newRow("the desktop's own list first")
        << Files{{"config/mimeapps.list", defaultGedit},
                 {"config/kde-mimeapps.list", defaultKate}} +
               editors
        << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:KDE"} << std::optional(kateCommand);
    QTest::newRow("another desktop's list is not read")
        << Files{{"config/mimeapps.list", defaultGedit},
                 {"config/kde-mimeapps.list", defaultKate}} +
               editors
        << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << std::optional(geditCommand);
    // The test runs with its root as the current folder, so relative/mimeapps.list would be found,
    // and give Kate, if the relative value were used.
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored")
        << Files{{"relative/mimeapps.list", defaultKate},
                 {"home/.config/mimeapps.list", defaultGedit}} +
               editors
        << QStringList{"XDG_CONFIG_HOME=relative"} << std::optional(geditCommand);
    // The next name in the same list is tried before the next file; going straight on to etc-xdg
    // would give Kate.
    QTest::newRow("a default not installed gives way")
        << Files{{"config/mimeapps.list",
                  "[Default Applications]\ntext/plain=gone.desktop;org.gnome.gedit.desktop\n"},
                 {"etc-xdg/mimeapps.list", defaultKate}} +
               editors
        << QStringList() << std::optional(geditCommand);
    // All default lists are searched before any added association counts, so a default in the
    // lower-ranking data folder beats an association in the user's own configuration.
    QTest::newRow("defaults before added associations")
        << Files{{"config/mimeapps.list",
                  "[Added Associations]\ntext/plain=org.kde.kate.desktop\n"},
                 {"data/applications/mimeapps.list", defaultGedit}} +
               editors
        << QStringList() << std::optional(geditCommand);
    // A removal in a higher-ranking file also strikes out an association added in a lower one: of
    // gedit and Kate only Kate is left.
    QTest::newRow("added association, less the removed")
        << Files{{"config/mimeapps.list",
                  "[Removed Associations]\ntext/plain=org.gnome.gedit.desktop\n"},
                 {"etc-xdg/mimeapps.list", "[Added Associations]\n"
                                           "text/plain=org.gnome.gedit.desktop;"
                                           "org.kde.kate.desktop;\n"}} +
               editors
        << QStringList() << std::optional(kateCommand);
    // With no mimeapps.list at all, the cache of types that installed entries declare is the last
    // source.
    QTest::newRow("an entry that names the type itself")
        << Files{{"usr-share/applications/mimeinfo.cache",
                  "[MIME Cache]\ntext/plain=org.kde.kate.desktop;\n"}} +
               editors
        << QStringList() << std::optional(kateCommand);
    QTest::newRow("hidden entry skipped")
        << Files{{"config/mimeapps.list", "[Default Applications]\ntext/plain=hidden.desktop;"
                                          "org.gnome.gedit.desktop\n"},
                 {"data/applications/hidden.desktop", desktopEntry("kate", "Hidden=true\n")}} +
               editors
        << QStringList() << std::optional(geditCommand);
    // The id kde-kate.desktop is found as kde/kate.desktop, a dash standing for a folder. Exec is
    // unescaped twice: two backslashes become one, which then escapes the quote, giving A "B".
    // With no Icon line %i vanishes, and 100%% becomes 100%. The mid(1) drops the -b that this
    // entry does not have.
    QTest::newRow("entry in a subfolder, Exec quoted, field codes out")
        << Files{{"config/mimeapps.list", "[Default Applications]\ntext/plain=kde-kate.desktop\n"},
                 {"data/applications/kde/kate.desktop",
                  desktopEntry(R"("/opt/my kate/kate" --name "A \\"B\\"" %i 100%% %F)")}}
        << QStringList()
        << std::optional(
               EditorCommand{"/opt/my kate/kate",
                             QStringList{"--name", "A \"B\"", "100%"} + kateArguments.mid(1)});
    // The program is flatpak, which says nothing about the editor, so the options are chosen by
    // the entry's id. The @@u and @@ markers around the file are left out of the command.
    QTest::newRow("a flatpak: the editor known by the entry's id")
        << Files{{"config/mimeapps.list", defaultKate},
                 {"data/applications/org.kde.kate.desktop",
                  desktopEntry("/usr/bin/flatpak run --branch=stable org.kde.kate @@u %U @@")}}
        << QStringList()
        << std::optional(EditorCommand{"/usr/bin/flatpak",
                                       QStringList{"run", "--branch=stable", "org.kde.kate"} +
                                           kateArguments.mid(1)});
    // Field codes stand where the entry puts them, inside their word too.
    const Files defaultPlain{
        {"config/mimeapps.list", "[Default Applications]\ntext/plain=plain.desktop\n"}};
    // Builds the files for one row: the default list plus a single entry with the given Exec line,
    // so these rows differ only in that line and its extra keys.
    const auto plain = [&](const QByteArray& exec, const QByteArray& more = {}) {
        return defaultPlain + Files{{"data/applications/plain.desktop", desktopEntry(exec, more)}};
    };
    QTest::newRow("a file code before other options")
        << plain("prog %f --wait") << QStringList()
        << std::optional(EditorCommand{"prog", {sourceFile, "--wait"}});
    QTest::newRow("a file code inside its word")
        << plain("prog --file=%f") << QStringList()
        << std::optional(EditorCommand{"prog", {"--file=" + sourceFile}});
    QTest::newRow("a known editor's place where the code stands")
        << plain("gedit %U --new-window") << QStringList()
        << std::optional(EditorCommand{"gedit", {"+12:5", sourceFile, "--new-window"}});
    // %i becomes two words, --icon and the icon's name, while %c is filled in within its word. %k
    // is the entry's own path, which the test rewrites to start with {root} before comparing.
    QTest::newRow("icon, name and entry codes; %% a percent sign")
        << plain("prog %i --title=%c --from %k 50%% %f", "Icon=pen\n") << QStringList()
        << std::optional(
               EditorCommand{"prog",
                             {"--icon", "pen", "--title=Editor", "--from",
                              "{root}/data/applications/plain.desktop", "50%", sourceFile}});
    QTest::newRow("no icon: %i is nothing; deprecated codes dropped")
        << plain("prog %i %d %m %f") << QStringList()
        << std::optional(EditorCommand{"prog", {sourceFile}});
    // A terminal program in the user's terminal: $TERMINAL, else x-terminal-emulator.
    const Files terminals{{"bin/my-term", "#!/bin/sh\n"},
                          {"bin/x-terminal-emulator", "#!/bin/sh\n"}};
    // Both terminals are present, so this shows that $TERMINAL is preferred. The entry's whole
    // command follows -e.
    QTest::newRow("Terminal=true: $TERMINAL")
        << plain("vim %F", "Terminal=true\n") + terminals << QStringList{"TERMINAL=my-term"}
        << std::optional(EditorCommand{"my-term", {"-e", "vim", sourceFile}});
    // The editor inside the terminal is still recognised, so the place goes before the file; vim
    // in the other terminal rows gets the file alone.
    QTest::newRow("Terminal=true: x-terminal-emulator")
        << plain("emacs -nw %F", "Terminal=true\n") + terminals << QStringList()
        << std::optional(
               EditorCommand{"x-terminal-emulator", {"-e", "emacs", "-nw", "+12:5", sourceFile}});
    QTest::newRow("Terminal=true: a $TERMINAL not installed gives way")
        << plain("vim %F", "Terminal=true\n") + terminals << QStringList{"TERMINAL=gone-term"}
        << std::optional(EditorCommand{"x-terminal-emulator", {"-e", "vim", sourceFile}});
    // PATH holds only the test's own bin folder, which does not exist in this row, so a terminal
    // installed on the machine cannot make it pass or fail.
    QTest::newRow("Terminal=true and no terminal")
        << plain("vim %F", "Terminal=true\n") << QStringList() << std::optional<EditorCommand>();
    QTest::newRow("no application") << Files{} << QStringList() << std::optional<EditorCommand>();
}

void EditorTest::desktopDefaultFoundAsXdgMimeFindsIt() {
    QFETCH(FileList, files);
    QFETCH(QStringList, environment);
    QFETCH(std::optional<EditorCommand>, command);
    const QString root = root_->path();
    for (const auto& [path, content] : files) {
        QVERIFY(QDir().mkpath(QFileInfo(root + u'/' + path).absolutePath()));
        QVERIFY(writeFile(root + u'/' + path, content));
        if (path.startsWith(QLatin1String("bin/")))
            QVERIFY(QFile::setPermissions(root + u'/' + path, QFile::ReadOwner | QFile::ExeOwner));
    }
    // Programs are looked up in the test's own folder alone.
    environment_->set("PATH", QFile::encodeName(root + QStringLiteral("/bin")));
    // Must come before the row's own variables, or it would undo a TERMINAL that the row sets.
    environment_->unset("TERMINAL");
    for (const QString& variable : environment)
        environment_->set(variable.section(u'=', 0, 0).toLatin1(),
                          variable.section(u'=', 1).toLocal8Bit());
    // The current folder belongs to the whole process. It is put back before the comparisons,
    // since a failing one returns at once and would leave later tests in a folder that gets
    // removed.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(root);
    QString whyNot;
    std::optional<EditorCommand> found = defaultEditorCommand(sourceFile, 12, 5, &whyNot);
    QDir::setCurrent(previousFolder);
    // The temporary folder has a different name each time, so the table can only write it as
    // {root}.
    if (found)
        found->arguments.replaceInStrings(root, QStringLiteral("{root}"));
    QCOMPARE(found, command);
    QCOMPARE(whyNot.isEmpty(), command.has_value());
}

// A recorded stand-in editor made the default for text in a temporary mimeapps.list.
void EditorTest::opensTheDesktopDefaultAtThePlace() {
    const QString root = root_->path();
    const StandInCompiler editor(root + QStringLiteral("/bin"), QStringLiteral("kate"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/config")));
    QVERIFY(writeFile(root + QStringLiteral("/config/mimeapps.list"),
                      "[Default Applications]\ntext/plain=stand-in.desktop\n"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data/applications")));
    QVERIFY(writeFile(root + QStringLiteral("/data/applications/stand-in.desktop"),
                      desktopEntry(editor.path().toUtf8() + " -b %U")));
    const QString folder = root + QStringLiteral("/my game");
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/main.bb");
    QVERIFY(writeFile(source, "Print \"hello\"\n"));

    // No editor.cfg was written, so the desktop's default is used. A nullopt means the start
    // worked and there is nothing to tell the user.
    QCOMPARE(openInEditor(source, 12, 5, root + QStringLiteral("/editor.cfg")), std::nullopt);
    // The editor runs as a separate process and may record its call after openInEditor has
    // returned, so the count is polled until the time limit.
    QTRY_COMPARE_WITH_TIMEOUT(editor.callCount(), 1, eventWaitMs);
    const StandInCall call = editor.calls().first();
    QCOMPARE(call.arguments, (QStringList{"-b", "--line", "12", "--column", "5", source}));
    // The editor starts in the source's own folder, not in the one the test runs from.
    QCOMPARE(call.workingFolder, folder);
}

void EditorTest::opensTheUsersOwnCommandFirst() {
    const QString root = root_->path();
    // The blank in this folder's name makes the quotes around the program in the saved command
    // necessary.
    const StandInCompiler preferred(root + QStringLiteral("/my tools"), QStringLiteral("edit"));
    const StandInCompiler desktopDefault(root + QStringLiteral("/bin"), QStringLiteral("gedit"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/config")));
    QVERIFY(writeFile(root + QStringLiteral("/config/mimeapps.list"),
                      "[Default Applications]\ntext/plain=gedit.desktop\n"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data/applications")));
    QVERIFY(writeFile(root + QStringLiteral("/data/applications/gedit.desktop"),
                      desktopEntry(desktopDefault.path().toUtf8() + " %U")));
    const QString source = root + QStringLiteral("/it's \"odd\".bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    const QString settings = editorSettingsPathBeside(root + QStringLiteral("/bcc.cfg"));
    // Only the program is quoted. {file} needs no quotes, although the source's name holds blanks
    // and quotes, because the template is split before the name goes in.
    QCOMPARE(
        saveEditorCommand(settings, u'"' + preferred.path() + "\" --at {line}:{column} {file}"),
        std::nullopt);

    QCOMPARE(openInEditor(source, 3, 9, settings), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(preferred.callCount(), 1, eventWaitMs);
    QCOMPARE(preferred.calls().first().arguments, (QStringList{"--at", "3:9", source}));
    // Checked only after the preferred editor has reported.
    QCOMPARE(desktopDefault.callCount(), 0);
}

// Goes through the failures in turn, each step mending the one before: no source file, no default
// application, a program that does not exist, and a template that cannot be split.
void EditorTest::failuresToOpenAreSentences() {
    const QString root = root_->path();
    const QString source = root + QStringLiteral("/main.bb");
    const QString settings = root + QStringLiteral("/editor.cfg");

    // Neither the source nor a default application exists yet; the missing source is the one
    // reported.
    std::optional<QString> failure = openInEditor(source, 1, 1, settings);
    QVERIFY(failure && failure->contains(QLatin1String("no such file")));

    QVERIFY(writeFile(source, "Print 1\n"));
    failure = openInEditor(source, 1, 1, settings);
    QVERIFY2(failure && failure->contains(QLatin1String("default")), qPrintable(*failure));

    // Saving does not check that the program exists, so this mistake only comes out on opening,
    // and the sentence must name the program.
    QCOMPARE(saveEditorCommand(settings, QStringLiteral("no-such-editor-here {file}")),
             std::nullopt);
    failure = openInEditor(source, 1, 1, settings);
    QVERIFY2(failure && failure->contains(QLatin1String("no-such-editor-here")),
             qPrintable(*failure));

    // Written directly to the file, as by hand, with a quote left open. The sentence names
    // editor.cfg because that is where the user has to mend it.
    QVERIFY(writeFile(settings, "edit \"{file}\n"));
    failure = openInEditor(source, 1, 1, settings);
    QVERIFY2(failure && failure->contains(QLatin1String("editor.cfg")), qPrintable(*failure));
}

void EditorTest::editorStartsCleanInSessionOfItsOwn() {
    const QString root = root_->path();
    const CleanStartProbe editor(root + QStringLiteral("/edit"), root + QStringLiteral("/report"));
    const QString source = root + QStringLiteral("/main.bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    const QString settings = root + QStringLiteral("/editor.cfg");
    // The command is just a quoted program, so the file is added as its last argument. It has no
    // {line}, yet the open below returns nullopt: a user's own command without the line brings no
    // notice.
    QCOMPARE(saveEditorCommand(settings, u'"' + editor.path() + u'"'), std::nullopt);
    std::optional<QString> failure;
    // The opening runs inside the helper's callback, so its result is carried out through the
    // captured variable and checked afterwards.
    CleanStartProbe::startFromAnUncleanLauncher(
        [&] { failure = openInEditor(source, 3, 9, settings); });
    QCOMPARE(failure, std::nullopt);
    editor.verifyStartedClean();
}

void EditorTest::anEditorThatCannotBeToldTheLineIsSaidOnce() {
    const QString root = root_->path();
    const StandInCompiler editor(root + QStringLiteral("/bin"), QStringLiteral("plain-editor"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/config")));
    QVERIFY(writeFile(root + QStringLiteral("/config/mimeapps.list"),
                      "[Default Applications]\ntext/plain=plain.desktop\n"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data/applications")));
    QVERIFY(writeFile(root + QStringLiteral("/data/applications/plain.desktop"),
                      desktopEntry(editor.path().toUtf8() + " %f")));
    const QString source = root + QStringLiteral("/main.bb");
    QVERIFY(writeFile(source, "Print 1\n"));
    const QString settings = root + QStringLiteral("/editor.cfg");

    const std::optional<QString> told = openInEditor(source, 12, 5, settings);
    // The sentence here is a notice, not a failure: the file is opened all the same, and the call
    // count below includes this start.
    QVERIFY(told.has_value());
    for (const char* words : {"cannot be told the line", "editor.cfg", "{line}"})
        QVERIFY2(told->contains(QLatin1String(words)), qPrintable(*told));
    // That the notice was given is remembered between calls, so the same open now returns nullopt.
    QCOMPARE(openInEditor(source, 12, 5, settings), std::nullopt);
    // Two opens must give two starts, which shows that the first was not held back by its notice.
    QTRY_COMPARE_WITH_TIMEOUT(editor.callCount(), 2, eventWaitMs);
    QCOMPARE(editor.calls().first().arguments, QStringList{source});
}

// The guiless main creates only a QCoreApplication, so the tests need no display. The moc output
// is included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(EditorTest)
#include "core_editor_test.moc"
