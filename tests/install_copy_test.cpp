// The launcher as installed by "cmake --install": whether or not its user may write the
// folder it was installed in, it keeps bcc.cfg in ~/.config/zandrell/ and says where (a build
// command before the first start says how it is made);
// "--autostart on" writes an XDG autostart entry that starts it in the notification area,
// whatever its path holds, "--autostart off" removes it, and a path that no entry can hold
// is refused. Its files tell vim, Neovim, Kate and the desktop (xdg-mime) what a Blitz source
// is. On an X server with a window manager and a notification area.
#include "editor_probe.h"
#include "launcher_fixture.h"

#include <QTest>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace launcher_fixture;

namespace {

const QByteArray fixture = "/opt/b2d/blitzcc\n/opt/b3d/blitzcc\n\n/home/me/game.bb\n 2 \n";
const QByteArray emptySettings = "\r\n\r\n\r\n\r\n0\r\n";

// No folder is closed to root: as root, the launcher runs as "nobody", for whom a folder
// of mode 0555 is.
constexpr uid_t nobody = 65534;
bool asRoot() {
    return ::geteuid() == 0;
}

void handToLauncherUser(const QString& path) {
    if (asRoot() && QFileInfo::exists(path))
        QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
}

int runFor(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitCode();
}

QStringList windowsOf(qint64 pid, const QString& name = {}) {
    QStringList arguments = {"search", "--all", "--onlyvisible", "--pid", QString::number(pid)};
    if (!name.isEmpty())
        arguments << "--name" << exactName(name);
    return run("xdotool", arguments).split(u'\n', Qt::SkipEmptyParts);
}

// The launchers running this executable; the keeper of their compilers' output, the same
// executable, is none.
QList<qint64> processesOf(const QString& executable) {
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number ||
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() != executable)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains("--keep-compiler-output"))
            continue;
        pids << pid;
    }
    return pids;
}

} // namespace

class InstallCopyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedCopyKeepsSettingsInConfigFolder_data();
    void installedCopyKeepsSettingsInConfigFolder();
    void autostartEntryStartsInTrayAndIsRemoved_data();
    void autostartEntryStartsInTrayAndIsRemoved();
    void autostartRefusesPathsNoEntryCanHold_data();
    void autostartRefusesPathsNoEntryCanHold();
    void desktopEntryStartsThisCopy();
    void installedFilesTellBlitzFromBitbake_data();
    void installedFilesTellBlitzFromBitbake();

private:
    QTemporaryDir installation_;
    QString program_;
    QString share_;
};

void InstallCopyTest::initTestCase() {
    QVERIFY(installation_.isValid());
    // Every folder on the way must let the launcher's user pass.
    QFile::setPermissions(installation_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther);
    const QString prefix = installation_.filePath(QStringLiteral("prefix"));
    QString output;
    QCOMPARE(runFor(QStringLiteral(CMAKE_COMMAND),
                    {"--install", QStringLiteral(ZANDRELL_BUILD_DIR), "--prefix", prefix}, &output),
             0);
    program_ = QDir(prefix).filePath(QStringLiteral("bin/zandrell"));
    share_ = QDir(prefix).filePath(QStringLiteral("share"));
    QVERIFY2(QFileInfo(program_).isExecutable(), qPrintable(output));
    // Installed as a system folder is: nobody but the administrator may write there.
    QVERIFY(QFile::setPermissions(QFileInfo(program_).path(), QFile::ReadOwner | QFile::ExeOwner |
                                                                  QFile::ReadOther |
                                                                  QFile::ExeOther));
}

void InstallCopyTest::installedCopyKeepsSettingsInConfigFolder_data() {
    QTest::addColumn<QByteArray>("existing"); // null: no settings file yet
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("saved");
    // Else the folder it was installed in is closed to its user.
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<QString>("configHome"); // XDG_CONFIG_HOME; null: not set
    QTest::newRow("first start") << QByteArray() << "Zandrell 1.0" << emptySettings << false
                                 << QString();
    // Saved at the end as it was: nothing was changed.
    QTest::newRow("existing settings")
        << fixture << "Zandrell: Blitz3D" << fixture << false << QString();
    // "cmake --install --prefix ~/.local", or an install as root.
    QTest::newRow("first start, folder writable")
        << QByteArray() << "Zandrell 1.0" << emptySettings << true << QString();
    QTest::newRow("existing settings, folder writable")
        << fixture << "Zandrell: Blitz3D" << fixture << true << QString();
    // Not valid by the XDG rule, and ignored.
    QTest::newRow("relative XDG_CONFIG_HOME")
        << fixture << "Zandrell: Blitz3D" << fixture << false << QStringLiteral("conf");
}

void InstallCopyTest::installedCopyKeepsSettingsInConfigFolder() {
    QFETCH(QByteArray, existing);
    QFETCH(QString, caption);
    QFETCH(QByteArray, saved);
    QFETCH(bool, folderWritable);
    QFETCH(QString, configHome);
    // As root, the launcher runs as "nobody" where its folder is to be closed to it.
    const bool asNobody = asRoot() && !folderWritable;
    const QString bin = QFileInfo(program_).path();
    const auto closed = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(bin, folderWritable ? closed | QFile::WriteOwner : closed));

    QTemporaryDir user(installation_.filePath(QStringLiteral("user-XXXXXX")));
    const QString home = user.filePath(QStringLiteral("home"));
    const QString configFolder = QDir(home).filePath(QStringLiteral(".config/zandrell"));
    const QString cfgPath = QDir(configFolder).filePath(QStringLiteral("bcc.cfg"));
    const QString runtime = user.filePath(QStringLiteral("run"));
    // The launcher makes the configuration folder itself when it is missing.
    QVERIFY(QDir().mkpath(existing.isNull() ? home : configFolder) && QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::optional<WriteCounter> written;
    if (!existing.isNull()) {
        QVERIFY(writeFile(cfgPath, existing));
        written.emplace(configFolder, "bcc.cfg");
    }
    if (asNobody) {
        for (const QString& path :
             {user.path(), home, home + "/.config", configFolder, runtime, cfgPath})
            handToLauncherUser(path);
    }
    QFile::setPermissions(user.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    if (configHome.isNull())
        environment.remove("XDG_CONFIG_HOME");
    else
        environment.insert("XDG_CONFIG_HOME", configHome);
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(home);
    if (existing.isNull()) {
        // A build command before the first start says how the file is made, and makes none.
        QProcess command;
        command.setProcessEnvironment(environment);
        command.setWorkingDirectory(home);
        command.start(program_, {"--check"});
        QVERIFY(command.waitForFinished(60000));
        const QString told = QString::fromLocal8Bit(command.readAllStandardError());
        QCOMPARE(command.exitCode(), 1);
        QVERIFY2(told.contains(cfgPath + "\": no such file. Start Zandrell once"),
                 qPrintable(told));
        QVERIFY(!QFileInfo::exists(cfgPath));
    }
    if (asNobody)
        launcher.start("setpriv",
                       {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program_});
    else
        launcher.start(program_, QStringList());
    QVERIFY(launcher.waitForStarted());

    const bool shown = waitFor([&] { return !windowsOf(launcher.processId(), caption).isEmpty(); });
    // What it said before showing the window is in the pipe by now.
    QCoreApplication::processEvents();
    const QString said = QString::fromLocal8Bit(launcher.readAllStandardError());
    QVERIFY2(shown, qPrintable(said));
    QCOMPARE(readFile(cfgPath), existing.isNull() ? emptySettings : existing);
    if (existing.isNull()) {
        // The new file is named where the user sees it: in a notice, and on stderr.
        QVERIFY2(said.contains(cfgPath), qPrintable(said));
        QVERIFY(waitFor([&] { return !windowsOf(launcher.processId(), "Zandrell").isEmpty(); }));
    } else {
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QVERIFY(windowsOf(launcher.processId(), "Zandrell").isEmpty());
    }

    ::kill(static_cast<pid_t>(launcher.processId()), SIGTERM);
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitCode(), 0);
    if (written)
        QCOMPARE(written->count(), 1);
    QCOMPARE(readFile(cfgPath), saved);
    QVERIFY(!QFileInfo::exists(QDir(bin).filePath("bcc.cfg")));
    if (!configHome.isNull())
        QVERIFY(!QFileInfo::exists(QDir(home).filePath(configHome)));
}

void InstallCopyTest::autostartEntryStartsInTrayAndIsRemoved_data() {
    // A copy in a folder whose name an Exec line must quote, or escape in the string too.
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("configHome"); // XDG_CONFIG_HOME; null: not set
    QTest::newRow("blank and dollar") << "my $apps" << QString();
    QTest::newRow("tab") << "my\tapps" << QString();
    QTest::newRow("quote, backslash, grave accent") << "say \"hi\" \\ `x`" << QString();
    QTest::newRow("relative XDG_CONFIG_HOME") << "apps"
                                              << "conf";
}

void InstallCopyTest::autostartEntryStartsInTrayAndIsRemoved() {
    QFETCH(QString, folderName);
    QFETCH(QString, configHome);
    QTemporaryDir root;
    const QString folder = root.filePath(folderName);
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home));
    const QString copy = QDir(folder).filePath(QStringLiteral("zandrell"));
    QVERIFY(QFile::copy(QStringLiteral(ZANDRELL_BINARY), copy));
    QVERIFY(writeFile(QDir(folder).filePath("bcc.cfg"), fixture));
    qputenv("HOME", QFile::encodeName(home));
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const QString entry = QDir(home).filePath(QStringLiteral(".config/autostart/zandrell.desktop"));

    QString output;
    QCOMPARE(runFor(copy, {"--autostart", "on"}, &output), 0);
    QVERIFY2(output.contains(entry), qPrintable(output));
    QVERIFY(QFileInfo::exists(entry));
    QCOMPARE(runFor("desktop-file-validate", {entry}, &output), 0);
    QCOMPARE(output, QString());

    // Started as the desktop starts it at login: into the tray, no window.
    QCOMPARE(runFor("gio", {"launch", entry}, &output), 0);
    QList<qint64> started;
    QVERIFY(waitFor([&] {
        started = processesOf(copy);
        if (started.size() != 1)
            return false;
        const QStringList windows = windowsOf(started.first());
        return windows.size() == 1 && geometryOf(windows.first()).size() == QSize(22, 22);
    }));
    ::kill(static_cast<pid_t>(started.first()), SIGTERM);
    QVERIFY(waitFor([&] { return processesOf(copy).isEmpty(); }));

    QCOMPARE(runFor(copy, {"--autostart", "off"}, &output), 0);
    QVERIFY(!QFileInfo::exists(entry));
    // Off once more: nothing to remove, and no failure.
    QCOMPARE(runFor(copy, {"--autostart", "off"}, &output), 0);
    qunsetenv("XDG_CONFIG_HOME");
}

void InstallCopyTest::autostartRefusesPathsNoEntryCanHold_data() {
    QTest::addColumn<QByteArray>("folderName");
    QTest::addColumn<QString>("named"); // how the refusal names the folder
    // A control character other than tab, line feed and carriage return has no escape.
    QTest::newRow("control character") << QByteArray("ring\a") << "ring\\x07";
    // Not UTF-8: no desktop entry can hold it, as entries are UTF-8 text.
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9") << "caf\\xE9";
}

void InstallCopyTest::autostartRefusesPathsNoEntryCanHold() {
    QFETCH(QByteArray, folderName);
    QFETCH(QString, named);
    QTemporaryDir home;
    Launcher copy(fixture, Launcher::InFolderNamed{folderName});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    copy.process().setProcessEnvironment(environment);
    copy.setArguments({"--autostart", "on"});
    QVERIFY(copy.start());
    QVERIFY(copy.waitForExit());
    QCOMPARE(copy.process().exitCode(), 1);
    const QString said = copy.standardError();
    QVERIFY2(said.startsWith("zandrell: Cannot start Zandrell at login from ") &&
                 said.contains("/" + named + "/zandrell"),
             qPrintable(said));
    QCOMPARE(QString::fromLocal8Bit(copy.process().readAllStandardOutput()), QString());
    QVERIFY(!QFileInfo::exists(home.filePath(".config/autostart/zandrell.desktop")));
}

// A copy that was not installed gets the desktop entry that desktops such as GNOME want
// (--install-desktop-entry), under the program's app id, naming that very copy.
void InstallCopyTest::desktopEntryStartsThisCopy() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("my $apps"));
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home));
    const QString copy = QDir(folder).filePath(QStringLiteral("zandrell"));
    QVERIFY(QFile::copy(QStringLiteral(ZANDRELL_BINARY), copy));
    QVERIFY(writeFile(QDir(folder).filePath("bcc.cfg"), fixture));
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_DATA_HOME");
    const QString entry = QDir(home).filePath(
        QStringLiteral(".local/share/applications/io.github.zandrell.Zandrell.desktop"));

    QString output;
    QCOMPARE(runFor(copy, {"--install-desktop-entry"}, &output), 0);
    QVERIFY2(output.contains(entry), qPrintable(output));
    QCOMPARE(runFor("desktop-file-validate", {entry}, &output), 0);
    QCOMPARE(output, QString());

    QCOMPARE(runFor("gio", {"launch", entry}, &output), 0);
    QList<qint64> started;
    QVERIFY(waitFor([&] {
        started = processesOf(copy);
        return started.size() == 1;
    }));
    ::kill(static_cast<pid_t>(started.first()), SIGTERM);
    QVERIFY(waitFor([&] { return processesOf(copy).isEmpty(); }));
}

void InstallCopyTest::installedFilesTellBlitzFromBitbake_data() {
    QTest::addColumn<QString>("tool"); // an editor, or xdg-mime on a desktop
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    for (const editor_probe::Source& source : editor_probe::sources) {
        const QString file = QString::fromLatin1(source.name);
        for (const char* editor : {"vim", "nvim"})
            QTest::addRow("%s, %s", editor, source.name)
                << QString::fromLatin1(editor) << file
                << (source.blitz ? QStringLiteral("blitzbasic") : QStringLiteral("bitbake"));
        // The MIME type cannot see the layer a file is in.
        if (file.startsWith(QLatin1String("meta-")))
            continue;
        for (const char* desktop : {"GNOME", "KDE"})
            QTest::addRow("xdg-mime on %s, %s", desktop, source.name)
                << QString::fromLatin1(desktop) << file
                << (source.blitz ? QStringLiteral("text/x-blitzbasic")
                                 : QStringLiteral("text/x-bitbake"));
    }
    // Elsewhere xdg-mime asks File::MimeInfo, which goes by the name alone; so does Kate.
    QTest::newRow("xdg-mime elsewhere, game/main.bb") << "X-Generic"
                                                      << "game/main.bb"
                                                      << "text/x-blitzbasic";
    QTest::newRow("kate, game/main.bb") << "kate"
                                        << "game/main.bb"
                                        << "Blitz BASIC";
}

void InstallCopyTest::installedFilesTellBlitzFromBitbake() {
    QFETCH(QString, tool);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // Plasma 5's is kmimetypefinder5, Plasma 6's kmimetypefinder.
    const bool plasma5 = editor_probe::available(QStringLiteral("kmimetypefinder5"));
    const QString programs[][2] = {{"GNOME", "gio"},
                                   {"KDE", plasma5 ? "kmimetypefinder5" : "kmimetypefinder"},
                                   {"X-Generic", "mimetype"},
                                   {"kate", "kate-syntax-highlighter"}};
    QString program = tool;
    for (const auto& [name, used] : programs) {
        if (name == tool)
            program = used;
    }
    if (!editor_probe::available(program))
        QSKIP(qPrintable(program + " is missing (scripts/install-deps.sh test installs it)"));
    QTemporaryDir work;
    const QString sources = work.filePath(QStringLiteral("sources"));
    const QString home = work.filePath(QStringLiteral("home"));
    QVERIFY(editor_probe::laySources(sources) && QDir().mkpath(home));
    // As the package's trigger does on the system's folder.
    const QString mime = QDir(share_).filePath(QStringLiteral("mime"));
    if (!QFileInfo::exists(QDir(mime).filePath(QStringLiteral("mime.cache"))))
        QCOMPARE(runFor(QStringLiteral("update-mime-database"), {mime}), 0);

    // Nothing of the user's own or of this machine's installed copy.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), share_ + QStringLiteral(":/usr/share"));
    for (const char* name : {"XDG_CONFIG_HOME", "VIMINIT", "MYVIMRC", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
        environment.remove(QString::fromLatin1(name));
    const QString path = QDir(sources).filePath(file);
    if (tool == QLatin1String("vim") || tool == QLatin1String("nvim")) {
        const QString runtime =
            QDir(share_).filePath(tool == QLatin1String("vim") ? QStringLiteral("vim/vimfiles")
                                                               : QStringLiteral("nvim/site"));
        const QString view = editor_probe::editorView(tool, path, environment, runtime);
        QVERIFY2(editor_probe::viewsAsItShould(view, expected == QLatin1String("blitzbasic")),
                 qPrintable(view));
    } else if (tool == QLatin1String("kate")) {
        const editor_probe::Outcome html = editor_probe::runIn(environment, program, {path});
        QVERIFY2(html.out.contains("Definition (" + expected + ")"), qPrintable(html.out));
    } else {
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), tool);
        environment.insert(QStringLiteral("KDE_SESSION_VERSION"),
                           plasma5 ? QStringLiteral("5") : QStringLiteral("6"));
        const editor_probe::Outcome type =
            editor_probe::runIn(environment, "xdg-mime", {"query", "filetype", path});
        QCOMPARE(type.out, expected);
    }
}

QTEST_GUILESS_MAIN(InstallCopyTest)
#include "install_copy_test.moc"
