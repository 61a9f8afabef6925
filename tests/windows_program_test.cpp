// The Windows program (zandrell.exe, built with mingw-w64) under wine, on an X server with a
// window manager and a tray: its window, the three keys with the exact command lines and the
// compiler's environment, the output window and the error box above the focused program, a
// game that outlives the launcher, the tray icon, and bcc.cfg in the ANSI code page.
#include "launcher_fixture.h"
#include "stand_in.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace launcher_fixture;
using namespace Qt::StringLiterals;

namespace {

// Windows sees the Unix file system as drive Z:.
QString windowsPath(const QString& unixPath) {
    return QStringLiteral("Z:") + QDir::cleanPath(unixPath).replace(u'/', u'\\');
}

// One wine prefix for the whole run, with its server kept up between the launcher's starts.
class Wine {
public:
    bool prepare() {
        if (!prefix_.isValid() || !home_.isValid())
            return false;
        for (const char* candidate : {"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"}) {
            if (QFileInfo(QString::fromLatin1(candidate)).isExecutable()) {
                loader_ = QString::fromLatin1(candidate);
                break;
            }
        }
        if (loader_.isEmpty())
            return false;
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("WINEPREFIX", prefix_.path());
        environment_.insert("HOME", home_.path());
        environment_.insert("WINEDEBUG", "-all");
        // The launcher finds the compiler's folder itself.
        environment_.remove("blitzpath");
        // No .NET or browser engine to offer, no menu entries written into HOME.
        environment_.insert("WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=d");
        // An English desktop with the Windows-1252 ANSI code page, as most users have.
        environment_.insert("LANG", "en_US.UTF-8");
        environment_.insert("LC_ALL", "en_US.UTF-8");
        // wine takes the code page from the locale's name, but the file names' encoding from
        // the locale itself: without it made, a name outside ASCII is not the file's on disk.
        hasLocales_ = makeLocale("en_US") && makeLocale("ru_RU");
        if (hasLocales_)
            environment_.insert("LOCPATH", locales_.path());
        // The test's X platform name means nothing to Qt for Windows.
        environment_.remove("QT_QPA_PLATFORM");
        QProcess boot;
        boot.setProcessEnvironment(environment_);
        boot.start(loader_, {"wineboot", "--init"});
        if (!boot.waitForFinished(180000))
            return false;
        // Windows' dialog font ("MS Shell Dlg", Tahoma under wine), which text boxes and
        // menus use: wine has it but does not install it into a new prefix by itself.
        const QString fonts = prefix_.filePath("drive_c/windows/Fonts");
        for (const char* font : {"tahoma.ttf", "tahomabd.ttf"}) {
            if (!QFile::copy(QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(font),
                             fonts + u'/' + QLatin1String(font)))
                return false;
        }
        server_.setProcessEnvironment(environment_);
        server_.start(QStringLiteral("wineserver"), {"--persistent", "--foreground"});
        return server_.waitForStarted();
    }

    ~Wine() {
        if (loader_.isEmpty())
            return;
        QProcess kill;
        kill.setProcessEnvironment(environment_);
        kill.start(QStringLiteral("wineserver"), {"--kill"});
        kill.waitForFinished(30000);
        server_.waitForFinished(30000);
    }

    // Sets up `process` to run the Windows program `exe` with `arguments`.
    void setUp(QProcess& process, const QString& exe, const QStringList& arguments = {}) const {
        process.setProcessEnvironment(environment_);
        process.setProgram(loader_);
        process.setArguments(QStringList{exe} + arguments);
    }

    // A file in the prefix, by its Unix path.
    QString prefixFile(const QString& relative) const { return prefix_.filePath(relative); }

    // en_US.UTF-8 and ru_RU.UTF-8 are there for wine's programs (localedef, of "locales").
    bool hasLocales() const { return hasLocales_; }

    // The folder wine gives the user's own files in the prefix (C:\users\<name>).
    QString userFolder() const {
        for (const QFileInfo& user : QDir(prefix_.filePath("drive_c/users"))
                                         .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (user.fileName() != QLatin1String("Public"))
                return user.filePath();
        }
        return {};
    }

    // Runs a wine program such as wineboot to its end.
    bool run(const QStringList& arguments) const {
        QProcess process;
        setUp(process, arguments.first(), arguments.mid(1));
        process.start();
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }

private:
    bool makeLocale(const QString& name) {
        QProcess make;
        make.start(QStringLiteral("localedef"),
                   {"-i", name, "-f", "UTF-8", locales_.filePath(name + ".UTF-8")});
        return make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit &&
               make.exitCode() == 0;
    }

    QTemporaryDir prefix_;
    QTemporaryDir home_;
    QTemporaryDir locales_;
    bool hasLocales_ = false;
    QString loader_;
    QProcessEnvironment environment_;
    QProcess server_;
};

Wine* wine = nullptr;

// The login shortcut in the user's Startup folder, which wine names "StartUp".
QString startupShortcut() {
    const QString programs =
        wine->userFolder() + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
    QString startup = programs + "/Startup";
    for (const QString& name : QDir(programs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.compare("Startup", Qt::CaseInsensitive) == 0)
            startup = programs + u'/' + name;
    }
    return startup + "/Zandrell.lnk";
}

// What a command wrote and how it ended.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// zandrell.exe and its console twin zandrell.com copied into a temporary folder with a
// bcc.cfg beside them, run under wine.
class WineLauncher {
public:
    explicit WineLauncher(const QByteArray& settings) {
        exe_ = dir_.filePath(QStringLiteral("zandrell.exe"));
        QFile::copy(QStringLiteral(ZANDRELL_EXE), exe_);
        twin_ = dir_.filePath(QStringLiteral("zandrell.com"));
        QFile::copy(QStringLiteral(ZANDRELL_COM), twin_);
        if (!settings.isNull())
            writeFile(cfgPath(), settings);
        wine->setUp(process_, exe_);
        process_.setWorkingDirectory(dir_.path());
    }
    ~WineLauncher() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    QString folder() const { return dir_.path(); }
    QString cfgPath() const { return dir_.filePath(QStringLiteral("bcc.cfg")); }
    QByteArray settingsFile() const { return readFile(cfgPath()); }
    QProcess& process() { return process_; }

    bool start() {
        process_.start();
        return process_.waitForStarted();
    }
    // Runs this copy with `arguments` to its end; its exit code, and what it wrote to stdout.
    int runToEnd(const QStringList& arguments, QString* output) {
        QProcess once;
        wine->setUp(once, exe_, arguments);
        once.setWorkingDirectory(dir_.path());
        once.start();
        if (!once.waitForFinished(60000))
            return -1;
        *output =
            QString::fromLocal8Bit(once.readAllStandardOutput() + once.readAllStandardError());
        return once.exitCode();
    }
    // Runs the console twin with `arguments` in `folder` to its end, through pipes, as an
    // editor runs a build command.
    Finished runTwin(const QStringList& arguments, const QString& folder) {
        QProcess once;
        startTwin(once, arguments, folder);
        if (!once.waitForFinished(120000) || once.exitStatus() != QProcess::NormalExit) {
            once.kill();
            once.waitForFinished();
            return {};
        }
        return {once.exitCode(), QString::fromLocal8Bit(once.readAllStandardOutput()),
                QString::fromLocal8Bit(once.readAllStandardError())};
    }
    // Starts the console twin as `twin` with `arguments` in `folder`.
    void startTwin(QProcess& twin, const QStringList& arguments, const QString& folder) {
        wine->setUp(twin, twin_, arguments);
        twin.setWorkingDirectory(folder);
        twin.start();
    }
    bool waitForExit(int timeoutMs = 30000) {
        return waitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    }
    QString standardError() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QTemporaryDir dir_;
    QString exe_;
    QString twin_;
    QProcess process_;
};

// The visible window with this exact caption (each test has the display to itself).
QString waitForWindow(const QString& caption, int timeoutMs = 30000) {
    QString id;
    waitFor(
        [&] {
            id = run("xdotool", {"search", "--onlyvisible", "--name", exactName(caption)})
                     .section(u'\n', 0, 0);
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

constexpr auto outputCaption = "Zandrell: compiler output";

// The windows the window manager manages, from the bottom of the stack to its top.
QStringList stackingOrder() {
    QStringList order;
    for (const QString& id :
         run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).section(u'#', 1).split(u',')) {
        bool ok = false;
        const qulonglong value = id.trimmed().toULongLong(&ok, 16);
        if (ok)
            order << QString::number(value);
    }
    return order;
}

bool isAbove(const QString& window, const QString& other) {
    const QStringList order = stackingOrder();
    return order.contains(window) && order.contains(other) &&
           order.indexOf(window) > order.indexOf(other);
}

QString activeWindow() {
    bool ok = false;
    const qulonglong id = run("xprop", {"-root", "_NET_ACTIVE_WINDOW"})
                              .section(u'#', 1)
                              .trimmed()
                              .toULongLong(&ok, 16);
    return ok ? QString::number(id) : QString();
}

bool hasKeyboard(const QString& window) {
    return run("xdotool", {"getwindowfocus"}).trimmed() == window && activeWindow() == window;
}

bool isShown(const QString& caption) {
    return !run("xdotool", {"search", "--onlyvisible", "--name", exactName(caption)}).isEmpty();
}

void focusOn(const QString& window) {
    // The window manager marks the window active at once, but a wine window takes the input
    // focus itself when told to (WM_TAKE_FOCUS), later on a busy machine: keys sent before
    // that would go to the window that had it. A window just shown without the focus takes
    // none for a moment: asked again each second.
    QElapsedTimer asked;
    const bool focused = waitFor(
        [&] {
            if (run("xdotool", {"getwindowfocus"}).trimmed() == window)
                return true;
            if (!asked.isValid() || asked.hasExpired(1000)) {
                run("xdotool", {"windowactivate", window});
                asked.start();
            }
            return false;
        },
        15000);
    if (!focused)
        qWarning("window %s did not take the focus; the keys go where it is", qPrintable(window));
}

void pressKeys(const QString& window, const QStringList& keys) {
    focusOn(window);
    run("xdotool", QStringList{"key", "--clearmodifiers", "--delay", "100"} + keys);
}

// What a message box says, as Windows copies it with Ctrl+C: caption, text, detail, buttons.
QString copiedBoxText(const QString& box) {
    run("xclip", {"-selection", "clipboard", "-i", "/dev/null"});
    pressKeys(box, {"ctrl+c"});
    QString text;
    waitFor([&] {
        text = run("xclip", {"-selection", "clipboard", "-o"}, 5000).remove(u'\r');
        return !text.isEmpty();
    });
    return text;
}

// All the text of the output window's output, as Ctrl+A, Ctrl+C copy it there.
QString copiedOutput(const QString& window) {
    run("xclip", {"-selection", "clipboard", "-i", "/dev/null"});
    focusOn(window);
    const QRect rect = geometryOf(window);
    QString text;
    QElapsedTimer copied;
    waitFor(
        [&] {
            // Keys that came before wine gave the window the keyboard went nowhere: again.
            if (!copied.isValid() || copied.hasExpired(2000)) {
                // The output fills the middle of the window.
                run("xdotool", {"mousemove", "--sync", QString::number(rect.center().x()),
                                QString::number(rect.center().y())});
                run("xdotool", {"click", "1"});
                run("xdotool", {"key", "--clearmodifiers", "--delay", "100", "ctrl+a", "ctrl+c"});
                copied.start();
            }
            text = run("xclip", {"-selection", "clipboard", "-o"}, 5000).remove(u'\r');
            return !text.isEmpty();
        },
        30000);
    return text;
}

// Notepad, a wine window to hold the focus: wine delivers its hot keys only while one of its
// own windows has it.
class Editor {
public:
    Editor() {
        wine->setUp(process_, "notepad");
        process_.start();
        window_ = waitForWindow("Untitled - Notepad", 60000);
    }
    ~Editor() {
        process_.kill();
        process_.waitForFinished();
    }
    const QString& window() const { return window_; }

private:
    QProcess process_;
    QString window_;
};

// The icons docked in the tray: wine's notification area (its explorer.exe) puts each icon
// into a small window of its own, which trayer takes into its panel.
QStringList trayIcons() {
    QStringList icons;
    for (const QString& id :
         run("xdotool", {"search", "--onlyvisible", "--classname", "^explorer\\.exe$"})
             .split(u'\n', Qt::SkipEmptyParts)) {
        const QRect rect = geometryOf(id);
        if (rect.top() < 24 && rect.width() > 4 && rect.width() <= 24 && rect.height() <= 24)
            icons << id;
    }
    return icons;
}

// wine's tray takes a click on an icon only once it has seen the pointer over it; it then
// shows the icon's tip, a window of its own beside the icon.
bool pointAt(const QString& icon) {
    const QRect rect = geometryOf(icon);
    const auto tipShown = [&] {
        for (const QString& id :
             run("xdotool", {"search", "--onlyvisible", "--classname", "^explorer\\.exe$"})
                 .split(u'\n', Qt::SkipEmptyParts)) {
            const QRect tip = geometryOf(id);
            if (id != icon && tip.top() >= rect.bottom() && tip.top() < rect.bottom() + 40)
                return true;
        }
        return false;
    };
    // Away first, until the tip of an earlier visit has gone, so that the tip seen next is new.
    run("xdotool", {"mousemove", "--sync", "0", "0"});
    if (!waitFor([&] { return !tipShown(); }))
        return false;
    run("xdotool", {"mousemove", "--sync", QString::number(rect.center().x()),
                    QString::number(rect.center().y())});
    return waitFor(tipShown);
}

bool clickIcon(const QString& icon, const QString& button, int repeat = 1) {
    if (!pointAt(icon))
        return false;
    run("xdotool", {"click", "--repeat", QString::number(repeat), "--delay", "80", button});
    return true;
}

// Where item `item` of a menu window of `items` items lies: rows of one height, and any
// separator between them far thinner than a row.
QPoint menuItemAt(const QString& menu, int item, int items) {
    const QRect rect = geometryOf(menu);
    return {rect.center().x(), rect.top() + rect.height() * (2 * item + 1) / (2 * items)};
}

// Opens the icon's pop-up menu (a window named after the program: "Unload", "Restore", and
// below a separator "Check on save") and clicks item 0 ("Unload") or 1 ("Restore").
bool pickFromTrayMenu(const QString& icon, int item) {
    // A menu still closing from the last pick would take the click.
    if (!waitFor([] { return !isShown("zandrell"); })) {
        qWarning("the last menu stayed open");
        return false;
    }
    if (!clickIcon(icon, "3")) {
        qWarning("the tray icon showed no tip");
        return false;
    }
    const QString menu = waitForWindow("zandrell", eventWaitMs);
    if (menu.isEmpty()) {
        qWarning("the tray icon's menu did not open");
        return false;
    }
    const QPoint at = menuItemAt(menu, item, 3);
    run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    run("xdotool", {"click", "1"});
    return true;
}

// The frame's extents (left, right, top, bottom) that the window manager put around a window.
QMargins frameExtents(const QString& window) {
    const QString line = run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    const QStringList values = line.section(u'=', 1).split(u',');
    if (values.size() != 4)
        return {};
    return {values[0].trimmed().toInt(), values[2].trimmed().toInt(), values[1].trimmed().toInt(),
            values[3].trimmed().toInt()};
}

// The desktop's work area, the screen less the tray panel.
QRect workArea() {
    const QStringList values =
        run("xprop", {"-root", "_NET_WORKAREA"}).section(u'=', 1).split(u',');
    if (values.size() < 4)
        return {};
    return {values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
            values[3].trimmed().toInt()};
}

// Where Windows has a window: the outer edge of the frame it gave the window, and its client
// area, in the screen's pixels.
struct WindowsPlace {
    QRect frame;
    QRect client;
};

// Null rectangles while wine has no window with this caption.
WindowsPlace windowsPlaceOf(const QString& caption) {
    QProcess probe;
    wine->setUp(probe, QStringLiteral(WINDOW_PLACE_WIN), {caption});
    probe.start();
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    WindowsPlace place;
    for (const QString& line : QString::fromLatin1(probe.readAllStandardOutput()).split(u'\n')) {
        // "window 475 407 805 616": left, top, and right and bottom just past the edge
        const QStringList values = line.simplified().split(u' ');
        if (values.size() != 5)
            continue;
        const QRect rect(QPoint(values[1].toInt(), values[2].toInt()),
                         QPoint(values[3].toInt() - 1, values[4].toInt() - 1));
        if (values[0] == QLatin1String("window"))
            place.frame = rect;
        else if (values[0] == QLatin1String("client"))
            place.client = rect;
    }
    return place;
}

QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The subsystem field of a PE file's optional header: 2 for a windowed program, 3 for a
// console program (which cmd waits for); 0 when the file is no PE file.
int peSubsystem(const QString& path) {
    const QByteArray file = readFile(path);
    if (file.size() < 0x40 || !file.startsWith("MZ"))
        return 0;
    const auto word = [&](qsizetype at) {
        return at + 2 <= file.size() ? quint8(file[at]) | quint8(file[at + 1]) << 8 : -1;
    };
    const qsizetype pe = word(0x3c) | word(0x3e) << 16;
    if (pe < 0 || file.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return 0;
    return word(pe + 24 + 68);
}

// Starts one end of the launcher's pipe (tests/support/instance_pipe_win.cpp) as `helper`;
// the first line it says, once it is ready.
QByteArray startPipeEnd(QProcess& helper, const QStringList& arguments) {
    wine->setUp(helper, QStringLiteral(INSTANCE_PIPE_WIN), arguments);
    helper.start();
    if (!helper.waitForReadyRead(60000))
        return {};
    return helper.readLine();
}

// The launcher's pipe as it names it under this wine (\\.\pipe\zandrell-<user>-<session>).
QString launcherPipe() {
    QProcess helper;
    wine->setUp(helper, QStringLiteral(INSTANCE_PIPE_WIN), {"name"});
    helper.start();
    if (!helper.waitForFinished(30000))
        return {};
    return QString::fromLatin1(helper.readAllStandardOutput()).trimmed();
}

// Saves `file` in place again and again until the stand-in has been called once more: the
// launcher begins to follow the source a moment after its window shows.
bool saveUntilChecked(const QString& file, const StandInCompiler& compiler) {
    const qsizetype before = compiler.callCount();
    QElapsedTimer saved;
    int saves = 0;
    return waitFor(
        [&] {
            if (compiler.callCount() > before)
                return true;
            if (!saved.isValid() || saved.hasExpired(2000)) {
                writeFile(file, "Print " + QByteArray::number(++saves) + "\r\n");
                saved.start();
            }
            return false;
        },
        30000);
}

QByteArray settingsWith(const QString& b3dPath, const QString& srcPath, int compiler) {
    QByteArray content;
    content += "Z:\\nowhere\\b2d\\blitzcc.exe\r\n";
    // Windows-1252, the ANSI code page of the test's wine, is Latin-1 for these letters.
    content += b3dPath.toLatin1() + "\r\n";
    content += "\r\n";
    content += srcPath.toLatin1() + "\r\n";
    content += QByteArray::number(compiler) + "\r\n";
    return content;
}

// A game whose stand-in compiler finds an error at line 3, column 5, and ends with `status`.
struct FailingGame {
    explicit FailingGame(int status)
        : compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                   QStringLiteral(STAND_IN_COMPILER_WIN))
        , source(windowsPath(place.filePath("game.bb")))
        , error('"' + source.toLatin1() + "\":3:5:3:9:Expecting expression") {
        compiler.setOutput(error + "\r\n");
        compiler.setExitStatus(status);
    }
    QByteArray settings() const { return settingsWith(windowsPath(compiler.path()), source, 2); }

    QTemporaryDir place;
    StandInCompiler compiler;
    QString source;
    QByteArray error;
};

} // namespace

class WindowsProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowIsCentredAtItsSize();
    void keysStartExactCommandLinesWithBlitzpath_data();
    void keysStartExactCommandLinesWithBlitzpath();
    void outputWindowShowsTheErrorAboveTheEditor();
    void missingRuntimeFontIsOfferedAndCopied();
    void noticeLeavesTheKeyboardInTheField();
    void autostartOffRemovesShortcutWhoseProgramIsGone();
    void gameGoesOnAfterTheLauncherEnds_data();
    void gameGoesOnAfterTheLauncherEnds();
    void missingCompilerGivesSystemReasonAboveTheEditor();
    void trayIconRestoresAndItsMenuWorks();
    void everyWayOutSavesOnceInAnsiWithCrLf_data();
    void everyWayOutSavesOnceInAnsiWithCrLf();
    void malformedSettingsFileStopsStart();
    void outsideEditIsFollowedAndKept();
    void installerPutsProgramWhereItSavesAndInStartMenu();
    void consoleTwinChecksAloneThroughPipes();
    void consoleTwinTakesFileNamesOutsideTheCodePage_data();
    void consoleTwinTakesFileNamesOutsideTheCodePage();
    void saveIsCheckedAndNoIncludeReadsThePipe();
    void includeNamedInTheAnsiCodePageIsFollowed();
    void startConnectingAsTheLauncherBeginsToListenIsAnswered();
    void answerBeforeTheStartSeesItsRequestWrittenIsHeard();
    void pipeTakenFirstIsToldAndNeverTalkedTo();
    void startThatFindsAnotherUsersPipeSaysSo_data();
    void startThatFindsAnotherUsersPipeSaysSo();
    void consoleTwinForwardsTheBuildToTheRunningLauncher();
    void writingPastTheRequestIsNotTaken();
    void commandsThatDoNotReadAreLetGo();
    void aLauncherStoppedDuringTheBuildIsGivenUp();
    void consoleTwinHandsAPlainStartToTheLauncher_data();
    void consoleTwinHandsAPlainStartToTheLauncher();
    void consoleTwinsLoginShortcutStartsTheLauncherItself();
    void zipHoldsTheConsoleTwinBesideTheProgram();
};

void WindowsProgramTest::initTestCase() {
    wine = new Wine;
    QVERIFY2(wine->prepare(), "wine could not prepare a prefix");
}

void WindowsProgramTest::cleanupTestCase() {
    delete wine;
    wine = nullptr;
}

void WindowsProgramTest::windowIsCentredAtItsSize() {
    WineLauncher launcher(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    QVERIFY(launcher.start());
    const QString window = waitForWindow("Zandrell: Blitz3D");
    QVERIFY2(!window.isEmpty(), qPrintable(launcher.standardError()));

    // 4860 x 2475 twips below the menu bar: 324 x 165 pixels, and a one-line menu bar.
    QRect client;
    QVERIFY(waitFor([&] {
        client = geometryOf(window);
        return frameExtents(window).top() > 0 && client.width() == 324;
    }));
    QCOMPARE(client.width(), 324);
    QVERIFY2(client.height() > 165 + 12 && client.height() < 165 + 40,
             qPrintable(QString::number(client.height())));

    // Its frame centred in the work area: the frame Windows gives it, where the client area is
    // on the screen. wine draws no frame here; the window manager draws one of its own around
    // the client area, of sizes that no Windows program can learn, and that only happen to
    // come near wine's on some systems (the top: openbox's 22 pixels and wine 8's 22 on
    // Debian 12, openbox's 20 and wine 10's 29 on Debian 13).
    const QRect area = workArea();
    QVERIFY(!area.isEmpty());
    WindowsPlace place;
    const bool centred = waitFor(
        [&] {
            place = windowsPlaceOf("Zandrell: Blitz3D");
            return place.client == geometryOf(window) && place.frame.contains(place.client) &&
                   place.frame.top() < place.client.top() &&
                   qAbs(place.frame.center().x() - area.center().x()) <= 1 &&
                   qAbs(place.frame.center().y() - area.center().y()) <= 1;
        },
        15000);
    QVERIFY2(centred, qPrintable(QStringLiteral("frame %1, client %2 (on the screen %3) in the "
                                                "work area %4")
                                     .arg(describe(place.frame), describe(place.client),
                                          describe(geometryOf(window)), describe(area))));
}

void WindowsProgramTest::keysStartExactCommandLinesWithBlitzpath_data() {
    QTest::addColumn<QString>("compilerFolder"); // inside the launcher's folder
    QTest::addColumn<QString>("sourceName");     // in the source's folder, "my games"
    QTest::addColumn<QString>("named");          // the source as the compiler gets it; empty:
                                                 // its whole path
    // A blank and a letter outside ASCII: the ANSI code page of bcc.cfg reaches the compiler
    // as the right Unicode letter.
    QTest::newRow("compiler path without blanks") << "b3d"
                                                  << "pong caf\u00e9.bb"
                                                  << "";
    QTest::newRow("compiler path with blanks") << "Program Files/Blitz 3D/bin"
                                               << "pong caf\u00e9.bb"
                                               << "";
    // Not taken for a switch, which the compiler answers with "Usage error.".
    QTest::newRow("source named like a switch") << "b3d"
                                                << "-dash.bb"
                                                << ".\\-dash.bb";
}

void WindowsProgramTest::keysStartExactCommandLinesWithBlitzpath() {
    QFETCH(QString, compilerFolder);
    QFETCH(QString, sourceName);
    QFETCH(QString, named);

    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath(compilerFolder), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    const QString exe = windowsPath(compiler.path());
    QVERIFY(QDir(place.path()).mkpath("my games"));
    const QString source = windowsPath(place.filePath("my games/" + sourceName));
    if (named.isEmpty())
        named = source;
    WineLauncher launcher(settingsWith(exe, source, 2));
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());
    const Editor notepad;
    const QString& editor = notepad.window();
    QVERIFY(!editor.isEmpty());

    const QString quoted = exe.contains(u' ') ? u'"' + exe + u'"' : exe;
    const QStringList expected = {
        quoted + " \"" + named + "\"",
        quoted + " -d \"" + named + "\"",
        quoted + " -o c:\\bin.exe \"" + named + "\"",
    };
    const QStringList keys = {"F5", "F6", "F7"};
    for (int i = 0; i < keys.size(); ++i) {
        pressKeys(editor, {keys[i]});
        QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), i + 1, 30000);
    }
    // Its output goes to the launcher: no console window flashes and closes.
    const QString blitzpath = windowsPath(QFileInfo(compiler.path()).dir().absolutePath() + "/..");
    const QList<StandInCall> calls = compiler.calls();
    QCOMPARE(calls.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(!calls[i].hasConsole, "the compiler has a console window");
        QCOMPARE(calls[i].commandLine, expected[i]);
        // The source's folder, where the command line names the source.
        QCOMPARE(calls[i].workingFolder.toLower(),
                 windowsPath(place.filePath("my games")).toLower());
        QCOMPARE(calls[i].environment.value("blitzpath"), blitzpath);
    }
    QCOMPARE(calls[2].arguments, QStringList({"-o", "c:\\bin.exe", named}));
    // Only a good F7 has something to say here: where the executable went.
    QVERIFY(!waitForWindow(outputCaption).isEmpty());
}

void WindowsProgramTest::outputWindowShowsTheErrorAboveTheEditor() {
    const FailingGame game(255);
    WineLauncher launcher(game.settings());
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());
    const Editor notepad;
    QVERIFY(!notepad.window().isEmpty());

    pressKeys(notepad.window(), {"F5"});
    const QString output = waitForWindow(outputCaption);
    QVERIFY(!output.isEmpty());
    // Above the editor, which keeps the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(isAbove(output, notepad.window()), 10000);
    // (The window manager gives a window the focus when it maps it, before it stacks it.)
    QVERIFY(hasKeyboard(notepad.window()));
    QVERIFY2(copiedOutput(output).contains(QString::fromLatin1(game.error)),
             qPrintable(copiedOutput(output)));
}

void WindowsProgramTest::missingRuntimeFontIsOfferedAndCopied() {
    // Debian's wine copies no fonts into a new prefix, but the test's prefix may have it.
    const QString font = wine->prefixFile("drive_c/windows/Fonts/coure.fon");
    QFile::remove(font);
    QVERIFY(!QFileInfo::exists(font));
    const QByteArray wineOwn = readFile(QStringLiteral("/usr/share/wine/fonts/coure.fon"));
    if (wineOwn.isEmpty())
        QSKIP("wine's own coure.fon (fonts-wine) is not installed");

    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    WineLauncher launcher(
        settingsWith(windowsPath(compiler.path()), windowsPath(place.filePath("game.bb")), 2));
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());
    const Editor notepad;
    QVERIFY(!notepad.window().isEmpty());

    // A good Run has nothing else to say: the window comes for the font, and offers it.
    pressKeys(notepad.window(), {"F5"});
    QTRY_COMPARE_WITH_TIMEOUT(compiler.callCount(), 1, 30000);
    const QString output = waitForWindow(outputCaption);
    QVERIFY2(!output.isEmpty(), "no word of the missing font");
    pressKeys(output, {"alt+c"}); // "&Copy coure.fon"
    QTRY_VERIFY_WITH_TIMEOUT(readFile(font) == wineOwn, 30000);

    // The prefix as the other tests found it.
    QVERIFY(QFile::remove(font));
}

void WindowsProgramTest::noticeLeavesTheKeyboardInTheField() {
    // The first letter's save fails and brings the notice; the next letters still go to the
    // field being typed in.
    WineLauncher launcher("\r\nZ:\\b3d\\blitzcc.exe\r\n\r\nZ:\\a.bb\r\n2\r\n");
    QVERIFY(QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(launcher.start());
    const QString window = waitForWindow("Zandrell: Blitz3D");
    QVERIFY(!window.isEmpty());

    // Into the empty Blitz2D field (at 48, 24, 245 x 19 below the menu bar).
    const auto clickField = [&] {
        const int menuBarHeight = geometryOf(window).height() - 165;
        run("xdotool", {"mousemove", "0", "0"});
        run("xdotool", {"mousemove", "--window", window, "--sync", "170",
                        QString::number(menuBarHeight + 33), "click", "1"});
    };
    focusOn(window);
    clickField();
    run("xdotool", {"type", "--delay", "150", "abcdef"});
    QVERIFY2(!waitForWindow("Zandrell").isEmpty(), "no notice of the failed save");

    run("xclip", {"-selection", "clipboard", "-i", "/dev/null"});
    focusOn(window);
    clickField();
    run("xdotool", {"key", "--clearmodifiers", "--delay", "100", "ctrl+a", "ctrl+c"});
    QString field;
    QVERIFY(waitFor([&] {
        field = run("xclip", {"-selection", "clipboard", "-o"}, 5000);
        return !field.isEmpty();
    }));
    QCOMPARE(field, QStringLiteral("abcdef"));
    QFile::setPermissions(launcher.cfgPath(), QFile::ReadOwner | QFile::WriteOwner);
}

void WindowsProgramTest::autostartOffRemovesShortcutWhoseProgramIsGone() {
    const QString shortcut = startupShortcut();
    QString said;
    {
        // A copy that is moved away, or deleted, after it made the shortcut.
        WineLauncher moved(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
        QCOMPARE(moved.runToEnd({"--autostart", "on"}, &said), 0);
        QVERIFY2(QFileInfo(shortcut).isFile(), qPrintable(said));
    }
    WineLauncher launcher(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    QCOMPARE(launcher.runToEnd({"--autostart", "off"}, &said), 0);
    QVERIFY2(said.contains("no longer starts at login: removed"), qPrintable(said));
    QVERIFY(!QFileInfo(shortcut).isFile());
}

void WindowsProgramTest::gameGoesOnAfterTheLauncherEnds_data() {
    QTest::addColumn<QString>("wayOut");
    QTest::newRow("killed") << "killed";
    QTest::newRow("File > Exit") << "File > Exit";
}

void WindowsProgramTest::gameGoesOnAfterTheLauncherEnds() {
    QFETCH(QString, wayOut);

    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    // A game that reports an error first, so that the output window opens, then prints on.
    const QString source = windowsPath(place.filePath("game.bb"));
    compiler.setOutput('"' + source.toLatin1() + "\":1:1:1:2:Not quite\r\n");
    compiler.hold();
    constexpr int ticks = 100;
    writeFile(compiler.path() + ".ticks", QByteArray::number(ticks));
    const QString ticked = compiler.path() + ".ticked";
    const auto tickLines = [&] {
        return QString::fromLatin1(readFile(ticked)).split(u'\n', Qt::SkipEmptyParts);
    };
    WineLauncher launcher(settingsWith(windowsPath(compiler.path()), source, 2));
    QVERIFY(launcher.start());
    const QString main = waitForWindow("Zandrell: Blitz3D");
    QVERIFY(!main.isEmpty());
    const Editor notepad;
    QVERIFY(!notepad.window().isEmpty());

    pressKeys(notepad.window(), {"F5"});
    const QString output = waitForWindow(outputCaption);
    QVERIFY(!output.isEmpty());
    // Its output flows into the window while the launcher lives.
    // Its output is in the window while the launcher lives (read while it holds still, as
    // the window shows the output anew at each line), and it goes on printing.
    const QString shown = copiedOutput(output);
    QVERIFY2(shown.contains("Not quite"), qPrintable(shown));
    compiler.release();
    QTRY_VERIFY_WITH_TIMEOUT(tickLines().size() >= 3, 30000);

    if (wayOut == "killed") {
        launcher.process().kill();
    } else {
        // "File" is the first word of the menu bar; Exit is the last of its items, below
        // "Check on save" and a separator.
        focusOn(main);
        const QRect rect = geometryOf(main);
        run("xdotool", {"mousemove", "--sync", QString::number(rect.left() + 12),
                        QString::number(rect.top() + 8)});
        run("xdotool", {"click", "1"});
        const QString menu = waitForWindow("zandrell", eventWaitMs);
        QVERIFY(!menu.isEmpty());
        const QPoint exit = menuItemAt(menu, 2, 3);
        run("xdotool",
            {"mousemove", "--sync", QString::number(exit.x()), QString::number(exit.y())});
        run("xdotool", {"click", "1"});
    }
    QVERIFY(launcher.waitForExit());
    const qsizetype atEnd = tickLines().size();
    QVERIFY2(atEnd < ticks, "the game ended before the launcher");

    // It runs to its end, its writes to the pipe that nobody reads now failing harmlessly.
    QTRY_COMPARE_WITH_TIMEOUT(tickLines().size(), qsizetype(ticks), 60000);
    const QStringList lines = tickLines();
    QCOMPARE(lines.first(), QStringLiteral("tick 1 1"));
    QCOMPARE(lines.last(), QStringLiteral("tick %1 0").arg(ticks));
}

void WindowsProgramTest::missingCompilerGivesSystemReasonAboveTheEditor() {
    QTemporaryDir place;
    const QString missing = windowsPath(place.path()) + "\\blitzcc.exe";
    WineLauncher launcher(settingsWith(missing, "Z:\\game.bb", 2));
    QVERIFY(launcher.start());
    const QString window = waitForWindow("Zandrell: Blitz3D");
    QVERIFY(!window.isEmpty());
    // A build command is told why, and no box is left behind that would refuse the next.
    for (int command = 1; command <= 2; ++command) {
        const Finished build = launcher.runTwin({"--run"}, place.path());
        QCOMPARE(build.exitCode, 1);
        QVERIFY2(build.err.contains("Cannot start \"" + missing + "\": File not found."),
                 qPrintable(build.err));
    }
    QVERIFY(!isShown("Qarv Error!"));
    const Editor notepad;
    QVERIFY(!notepad.window().isEmpty());

    pressKeys(notepad.window(), {"F5"});
    const QString box = waitForWindow("Qarv Error!");
    QVERIFY(!box.isEmpty());
    // Seen above the program the user works in, not only flagged as wanting attention.
    QTRY_VERIFY_WITH_TIMEOUT(isAbove(box, notepad.window()), 10000);
    // Centred on the window, frames and all, before a press is counted in it and after.
    const auto frameCentre = [](const QString& id) {
        return geometryOf(id).marginsAdded(frameExtents(id)).center();
    };
    const auto offCentre = [&] { return frameCentre(box) - frameCentre(window); };
    QTRY_VERIFY2_WITH_TIMEOUT(offCentre().manhattanLength() <= 2,
                              qPrintable(QStringLiteral("%1, %2 off the window's centre")
                                             .arg(offCentre().x())
                                             .arg(offCentre().y())),
                              10000);
    pressKeys(notepad.window(), {"F5"});
    QTRY_VERIFY_WITH_TIMEOUT(copiedBoxText(box).contains("1 more key press"), eventWaitMs);
    // A command while the box is open is told of it, and is no key press on it.
    const Finished build = launcher.runTwin({"--check"}, place.path());
    QCOMPARE(build.exitCode, 1);
    QVERIFY2(build.err.contains("\"Blitz Path Error\" box is open"), qPrintable(build.err));
    QTRY_VERIFY2_WITH_TIMEOUT(offCentre().manhattanLength() <= 2,
                              qPrintable(QStringLiteral("%1, %2 off the window's centre")
                                             .arg(offCentre().x())
                                             .arg(offCentre().y())),
                              10000);
    const QString text = copiedBoxText(box);
    QVERIFY2(text.contains("\nBlitz Path Error\n"), qPrintable(text));
    QVERIFY2(text.contains("1 more key press came"), qPrintable(text));
    // The system's own words for a file that is not there, not the toolkit's.
    QVERIFY2(text.contains("\nCannot start \"" + missing + "\": File not found.\n"),
             qPrintable(text));
    pressKeys(box, {"Return"});
    QTRY_VERIFY_WITH_TIMEOUT(!isShown("Qarv Error!"), 10000);
    QCOMPARE(launcher.process().state(), QProcess::Running);
}

void WindowsProgramTest::trayIconRestoresAndItsMenuWorks() {
    WineLauncher launcher(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QVERIFY(launcher.start());
    const QString caption = QStringLiteral("Zandrell: Blitz3D");
    const QString window = waitForWindow(caption);
    QVERIFY(!window.isEmpty());
    QVERIFY(trayIcons().isEmpty());

    pressTrayButton(window);
    QTRY_VERIFY_WITH_TIMEOUT(trayIcons().size() == 1 && !isShown(caption), eventWaitMs);
    const QString icon = trayIcons().first();

    QVERIFY2(clickIcon(icon, "1", 2), "the icon shows no tip");
    QTRY_VERIFY_WITH_TIMEOUT(isShown(caption), eventWaitMs);
    QCOMPARE(trayIcons().size(), 1);

    pressTrayButton(window);
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(caption), eventWaitMs);
    // The menu's Restore, then, put away again, its Unload. (Under wine a right click on the
    // icon while the window is shown opens the menu only now and then.)
    QVERIFY(pickFromTrayMenu(icon, 1));
    QTRY_VERIFY_WITH_TIMEOUT(isShown(caption), eventWaitMs);
    pressTrayButton(window);
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(caption), eventWaitMs);
    QVERIFY(pickFromTrayMenu(icon, 0));
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(writes.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(trayIcons().isEmpty(), eventWaitMs);
}

void WindowsProgramTest::everyWayOutSavesOnceInAnsiWithCrLf_data() {
    QTest::addColumn<QString>("wayOut");
    for (const char* way : {"close box", "File > Exit", "tray Unload", "session end"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void WindowsProgramTest::everyWayOutSavesOnceInAnsiWithCrLf() {
    QFETCH(QString, wayOut);

    // A file as Windows writes it: the ANSI code page (é is E9 in Windows-1252), CR LF. The
    // keys test shows the é read as the right letter; here it goes back byte for byte.
    const QByteArray fixture = "Z:\\b2d\\blitzcc.exe\r\n"
                               "Z:\\Program Files\\Blitz3D\\bin\\blitzcc.exe\r\n"
                               "\r\n"
                               "Z:\\jeux\\caf\xe9 game\\main.bb\r\n"
                               "2\r\n";
    WineLauncher launcher(fixture);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QVERIFY(launcher.start());
    const QString window = waitForWindow("Zandrell: Blitz3D");
    QVERIFY(!window.isEmpty());
    QCOMPARE(writes.count(), 0);

    if (wayOut == "close box") {
        run("wmctrl", {"-i", "-c", window});
    } else if (wayOut == "File > Exit") {
        // "File" is the first word of the menu bar; Exit is the last of its items, below
        // "Check on save" and a separator.
        const QRect rect = geometryOf(window);
        run("xdotool", {"mousemove", "--sync", QString::number(rect.left() + 12),
                        QString::number(rect.top() + 8)});
        run("xdotool", {"click", "1"});
        const QString menu = waitForWindow("zandrell", eventWaitMs);
        QVERIFY(!menu.isEmpty());
        const QPoint exit = menuItemAt(menu, 2, 3);
        run("xdotool",
            {"mousemove", "--sync", QString::number(exit.x()), QString::number(exit.y())});
        run("xdotool", {"click", "1"});
    } else if (wayOut == "tray Unload") {
        pressTrayButton(window);
        QTRY_VERIFY_WITH_TIMEOUT(trayIcons().size() == 1, eventWaitMs);
        QVERIFY(pickFromTrayMenu(trayIcons().first(), 0));
    } else {
        // What Windows sends every program when the user logs off.
        QVERIFY(wine->run({"wineboot", "--end-session"}));
    }

    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(launcher.settingsFile(), fixture);
}

void WindowsProgramTest::malformedSettingsFileStopsStart() {
    const QByteArray content = "a\r\nb\r\nc\r\nd\r\nabc\r\n";
    WineLauncher launcher(content);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QVERIFY(launcher.start());
    const QString box = waitForWindow("Zandrell");
    QVERIFY(!box.isEmpty());
    const QString text = copiedBoxText(box);
    const QString message = "The settings file \"" + windowsPath(launcher.cfgPath()) +
                            "\" is not valid: line 5 \"abc\" is not a whole number from -32768 "
                            "to 32767.";
    QVERIFY2(text.contains(message), qPrintable(text));
    pressKeys(box, {"Return"});
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 1);
    QCOMPARE(writes.count(), 0);
    QCOMPARE(launcher.settingsFile(), content);
    QVERIFY(!isShown("Zandrell 1.0"));
}

void WindowsProgramTest::outsideEditIsFollowedAndKept() {
    WineLauncher launcher("Z:\\b2d\\blitzcc.exe\r\nZ:\\b3d\\blitzcc.exe\r\n\r\nZ:\\a.bb\r\n2\r\n");
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    // An editor's save by a new file renamed over the old one, then one in place.
    const QByteArray renamed =
        "Z:\\b2d\\blitzcc.exe\r\nZ:\\b3d\\blitzcc.exe\r\n\r\nZ:\\b.bb\r\n1\r\n";
    const QString swap = launcher.folder() + "/bcc.cfg.new";
    QVERIFY(writeFile(swap, renamed));
    QVERIFY(::rename(QFile::encodeName(swap).constData(),
                     QFile::encodeName(launcher.cfgPath()).constData()) == 0);
    QVERIFY(!waitForWindow("Zandrell: Blitz2D").isEmpty());
    const QByteArray inPlace =
        "Z:\\b2d\\blitzcc.exe\r\nZ:\\b3d\\blitzcc.exe\r\n\r\nZ:\\c.bb\r\n3\r\n";
    QVERIFY(writeFile(launcher.cfgPath(), inPlace));
    QVERIFY(!waitForWindow("Zandrell: BlitzPlus").isEmpty());

    // Under wine, a session's end after a followed change ends in wine's kill of the process
    // (status 9) once it has answered WM_ENDSESSION, as Windows ends every process then:
    // the close box shows the launcher's own end.
    run("wmctrl", {"-c", "Zandrell: BlitzPlus"});
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(launcher.settingsFile(), inPlace);
}

void WindowsProgramTest::installerPutsProgramWhereItSavesAndInStartMenu() {
    // The installer is a 32-bit program, as NSIS makes them: it needs wine's 32-bit loader.
    const QString loader32 = QStringLiteral("/usr/lib/wine/wine");
    if (!QFileInfo(loader32).isExecutable())
        QSKIP("wine32 is not installed: the installer cannot run here");
    const QString setup =
        QStringLiteral(ZANDRELL_PACKAGE_DIR "/zandrell-1.0-windows-x86_64-setup.exe");
    QVERIFY(QFileInfo::exists(setup));
    const auto install = [&] {
        QProcess installer;
        wine->setUp(installer, setup, {"/S"});
        installer.setProgram(loader32);
        installer.start();
        return installer.waitForFinished(120000) && installer.exitCode() == 0;
    };
    QVERIFY(install());

    const QString user = wine->userFolder();
    const QString folder = user + "/AppData/Local/Programs/Zandrell";
    QCOMPARE(readFile(folder + "/zandrell.exe"), readFile(QStringLiteral(ZANDRELL_EXE)));
    QCOMPARE(readFile(folder + "/zandrell.com"), readFile(QStringLiteral(ZANDRELL_COM)));
    QCOMPARE(readFile(folder + "/bcc.cfg"), QByteArray("\r\n\r\n\r\n\r\n0\r\n"));
    QVERIFY(QFileInfo::exists(folder + "/README.txt"));
    QVERIFY(QFileInfo::exists(user + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"
                                     "Zandrell.lnk"));

    // The installed program starts and saves beside itself, where no administrator is needed.
    QProcess program;
    wine->setUp(program, folder + "/zandrell.exe");
    WriteCounter writes(folder, "bcc.cfg");
    program.start();
    const QString window = waitForWindow("Zandrell 1.0");
    QVERIFY(!window.isEmpty());
    run("wmctrl", {"-i", "-c", window});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(writes.count(), 1);

    // Installed again, it keeps the user's settings.
    const QByteArray mine = "Z:\\b2d\\blitzcc.exe\r\n\r\n\r\nZ:\\game.bb\r\n1\r\n";
    QVERIFY(writeFile(folder + "/bcc.cfg", mine));
    QVERIFY(install());
    QCOMPARE(readFile(folder + "/bcc.cfg"), mine);
}

void WindowsProgramTest::consoleTwinChecksAloneThroughPipes() {
    // cmd waits for a console program, and for "zandrell" runs zandrell.com before .exe.
    QCOMPARE(peSubsystem(QStringLiteral(ZANDRELL_COM)), 3);
    QCOMPARE(peSubsystem(QStringLiteral(ZANDRELL_EXE)), 2);

    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    QVERIFY(writeFile(place.filePath("game.bb"), "Print 1\r\nPrint 2\r\nPrint (\r\n"));
    const QString source = windowsPath(place.filePath("game.bb"));
    compiler.setOutput("Compiling...\r\n\"" + source.toLatin1() +
                       "\":3:5:3:9:Expecting expression\r\n");
    compiler.setExitStatus(255);
    // The settings name another source: the one typed is built.
    WineLauncher launcher(settingsWith(windowsPath(compiler.path()), "Z:\\other.bb", 2));

    // No launcher runs: the twin builds by itself, the file typed relative to its folder.
    const Finished check = launcher.runTwin({"--check", "game.bb"}, place.path());
    QVERIFY2(check.exitCode == 255, qPrintable(QString::number(check.exitCode) + u' ' + check.err));
    const QList<StandInCall> calls = compiler.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].arguments, QStringList({"-c", source}));
    // Its lines as the compiler ended them, CR LF, each CR once: the error on stderr, the
    // rest on stdout.
    QCOMPARE(check.err, source + ":3:5: error: Expecting expression\r\n");
    QCOMPARE(check.out, QStringLiteral("Compiling...\r\n"));
    QVERIFY(!isShown(outputCaption));
}

void WindowsProgramTest::consoleTwinTakesFileNamesOutsideTheCodePage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("forwarded"); // to a running launcher, else built alone
    QTest::newRow("Cyrillic") << u"\u0438\u0433\u0440\u0430.bb"_s << false;
    QTest::newRow("emoji") << u"x\U0001F600.bb"_s << false;
    QTest::newRow("Cyrillic, forwarded") << u"\u0438\u0433\u0440\u0430.bb"_s << true;
}

void WindowsProgramTest::consoleTwinTakesFileNamesOutsideTheCodePage() {
    QFETCH(QString, name);
    QFETCH(bool, forwarded);
    if (!wine->hasLocales())
        QSKIP("localedef could not make en_US.UTF-8 (install the package locales)");
    // Windows-1252 has none of these letters: the C runtime's argv holds "?" for each.
    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    QVERIFY(writeFile(place.filePath(name), "Print 1\r\n"));
    WineLauncher launcher(settingsWith(windowsPath(compiler.path()), "Z:\\other.bb", 2));
    if (forwarded) {
        QVERIFY(launcher.start());
        QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());
    }
    const Finished check = launcher.runTwin({"--check", name}, place.path());
    QVERIFY2(check.exitCode == 0, qPrintable(QString::number(check.exitCode) + u' ' + check.err));
    const QList<StandInCall> calls = compiler.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].arguments, QStringList({"-c", windowsPath(place.filePath(name))}));
}

void WindowsProgramTest::saveIsCheckedAndNoIncludeReadsThePipe() {
    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    const QString source = windowsPath(place.filePath("game.bb"));
    // Besides a real include, the launcher's own pipe in the ways Windows writes its path: a
    // read of it would wait for an answer that only the launcher could give.
    const QString pipe = launcherPipe();
    QVERIFY2(pipe.startsWith("\\\\.\\pipe\\zandrell-"), qPrintable(pipe));
    const QString name = pipe.mid(9);
    QByteArray text = "Include \"part.bb\"\r\n";
    for (const QString& form : {pipe, "//./pipe/" + name, "\\\\?\\pipe\\" + name})
        text += "Include \"" + form.toLatin1() + "\"\r\n";
    QVERIFY(writeFile(place.filePath("game.bb"), text));
    QVERIFY(writeFile(place.filePath("part.bb"), "Print 1\r\n"));
    WineLauncher launcher(settingsWith(windowsPath(compiler.path()), source, 2));
    QVERIFY(writeFile(launcher.folder() + "/zandrell.cfg", "check-on-save=on\r\n"));
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    // A save in place of an include, then the source replaced by a new file (`move /y`).
    QVERIFY2(saveUntilChecked(place.filePath("part.bb"), compiler),
             "no check after a save in place");
    QCOMPARE(compiler.calls().last().arguments, QStringList({"-c", source}));
    const qsizetype before = compiler.callCount();
    QVERIFY(writeFile(place.filePath("game.new"), text + "Print 2\r\n"));
    QVERIFY(
        wine->run({"cmd", "/c", "move", "/y", windowsPath(place.filePath("game.new")), source}));
    QVERIFY(!QFileInfo::exists(place.filePath("game.new")));
    QTRY_VERIFY2_WITH_TIMEOUT(compiler.callCount() > before, "no check after move /y", 30000);
    QCOMPARE(compiler.calls().last().arguments, QStringList({"-c", source}));

    // It still answers a second start.
    QString said;
    QVERIFY2(launcher.runToEnd({}, &said) == 0, qPrintable(said));
}

void WindowsProgramTest::includeNamedInTheAnsiCodePageIsFollowed() {
    if (!wine->hasLocales())
        QSKIP("localedef could not make ru_RU.UTF-8 (install the package locales)");
    // A Russian desktop (Windows-1251), and a source written in it: "игра" is E8 E3 F0 E0.
    QTemporaryDir place;
    const StandInCompiler compiler(place.filePath("Blitz3D/bin"), "blitzcc.exe",
                                   QStringLiteral(STAND_IN_COMPILER_WIN));
    const QString source = windowsPath(place.filePath("main.bb"));
    QVERIFY(writeFile(place.filePath("main.bb"), "Include \"\xE8\xE3\xF0\xE0.bb\"\r\n"));
    const QString included = place.filePath(u"\u0438\u0433\u0440\u0430.bb"_s);
    QVERIFY(writeFile(included, "Print 1\r\n"));
    WineLauncher launcher(settingsWith(windowsPath(compiler.path()), source, 2));
    QVERIFY(writeFile(launcher.folder() + "/zandrell.cfg", "check-on-save=on\r\n"));
    QProcessEnvironment russian = launcher.process().processEnvironment();
    russian.insert("LC_ALL", "ru_RU.UTF-8");
    russian.insert("LANG", "ru_RU.UTF-8");
    launcher.process().setProcessEnvironment(russian);
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    QVERIFY2(saveUntilChecked(included, compiler), "a save of the include made no check");
    QCOMPARE(compiler.calls().last().arguments, QStringList({"-c", source}));
}

void WindowsProgramTest::startConnectingAsTheLauncherBeginsToListenIsAnswered() {
    // A second start or a build command that finds the launcher still starting tries its pipe
    // again and again. This one tries without pause, from before the launcher starts, and so
    // connects while the launcher is still making the pipe's instances.
    QProcess knock;
    QCOMPARE(startPipeEnd(knock, {"knock", "show"}), QByteArray("waiting\n"));
    WineLauncher launcher(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    QVERIFY2(knock.waitForFinished(20000), "the launcher did not answer the start");
    QVERIFY2(knock.exitCode() == 0, knock.readAllStandardError().constData());
    QCOMPARE(knock.readAllStandardOutput(), QByteArray("shown\n"));
}

void WindowsProgramTest::answerBeforeTheStartSeesItsRequestWrittenIsHeard() {
    // The launcher's pipe has no buffer: a start's request counts as written only once the
    // launcher has read it, and on a busy machine the launcher's answer can reach the start
    // before the start has seen its request written. This launcher answers first, always.
    QProcess running;
    QCOMPARE(startPipeEnd(running, {"answer-first", "shown"}), QByteArray("listening\n"));

    WineLauncher start(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    QString said;
    QVERIFY2(start.runToEnd({}, &said) == 0, qPrintable(said));
    QVERIFY(running.waitForFinished(30000));
    QCOMPARE(running.readAllStandardOutput(), QByteArray("show\n"));
}

void WindowsProgramTest::pipeTakenFirstIsToldAndNeverTalkedTo() {
    // Another user's program made the launcher's pipe before it started, and answers every
    // build with a pass.
    QProcess impostor;
    QCOMPARE(startPipeEnd(impostor, {"impostor", "pipe", "status 0"}), QByteArray("listening\n"));
    const FailingGame game(255);
    WineLauncher launcher(game.settings());
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    // The launcher says so where its user sees it.
    const QString notice = waitForWindow("Zandrell");
    QVERIFY2(!notice.isEmpty(), qPrintable(launcher.standardError()));
    const QString told = copiedBoxText(notice);
    QVERIFY2(told.contains("will not reach this launcher: another program holds its pipe "
                           "\\\\.\\pipe\\zandrell-") &&
                 told.contains("S-1-5-21-1-2-3-1001"),
             qPrintable(told));
    pressKeys(notice, {"Return"});

    // A build command does not take that program's word for the build.
    const Finished check = launcher.runTwin({"--check"}, game.place.path());
    QVERIFY2(check.exitCode == 1, qPrintable(QString::number(check.exitCode) + u' ' + check.out));
    QVERIFY2(check.err.contains("is not the running launcher's: it belongs to") &&
                 check.err.contains("nothing was built"),
             qPrintable(check.err));
    QCOMPARE(game.compiler.callCount(), 0);
    impostor.kill();
    impostor.waitForFinished();
    QVERIFY2(!impostor.readAllStandardOutput().contains("heard"), "the command wrote to it");
}

void WindowsProgramTest::startThatFindsAnotherUsersPipeSaysSo_data() {
    QTest::addColumn<QString>("lock"); // the impostor's hold on the launcher's lock
    QTest::newRow("a lock without an owner") << "lock";
    QTest::newRow("a lock of another user") << "foreign-lock";
}

void WindowsProgramTest::startThatFindsAnotherUsersPipeSaysSo() {
    QFETCH(QString, lock);
    // A program that holds the lock and the pipe and answers "shown" as a launcher would.
    QProcess impostor;
    QCOMPARE(startPipeEnd(impostor, {"impostor", lock, "shown"}), QByteArray("listening\n"));

    WineLauncher start(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    QVERIFY(start.start());
    const QString box = waitForWindow("Zandrell");
    QVERIFY2(!box.isEmpty(), "the start ended without a word");
    const QString told = copiedBoxText(box);
    QVERIFY2(told.contains("another program holds") && told.contains("S-1-5-21-1-2-3-1001"),
             qPrintable(told));
    pressKeys(box, {"Return"});
    QVERIFY(start.waitForExit());
    QCOMPARE(start.process().exitCode(), 1);
    QVERIFY(!isShown("Zandrell: Blitz3D"));
    impostor.kill();
    impostor.waitForFinished();
    QVERIFY2(!impostor.readAllStandardOutput().contains("heard"), "the start wrote to it");
}

void WindowsProgramTest::consoleTwinForwardsTheBuildToTheRunningLauncher() {
    const FailingGame game(3);
    WineLauncher launcher(game.settings());
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    const Finished run = launcher.runTwin({"--run"}, game.place.path());
    QVERIFY2(run.exitCode == 3,
             qPrintable(QString::number(run.exitCode) + u' ' + run.err +
                        "; the launcher: " + launcher.standardError() +
                        "; compiler starts: " + QString::number(game.compiler.callCount())));
    // The launcher's build: its output window, and the output printed by the command too.
    QCOMPARE(game.compiler.callCount(), 1);
    QCOMPARE(game.compiler.calls().first().arguments, QStringList({game.source}));
    QVERIFY2(run.err.split("\r\n").contains(game.source + ":3:5: error: Expecting expression"),
             run.err.toUtf8().toHex(' ').constData());
    const QString output = waitForWindow(outputCaption);
    QVERIFY(!output.isEmpty());
    QVERIFY2(copiedOutput(output).contains(QString::fromLatin1(game.error)),
             qPrintable(copiedOutput(output)));
    QCOMPARE(launcher.process().state(), QProcess::Running);

    // Each of the next builds' last answers reaches the command too, however soon after it
    // the launcher is done with the connection; and a second start still hears "shown".
    for (int i = 2; i <= 6; ++i) {
        const Finished again = launcher.runTwin({"--check"}, game.place.path());
        QVERIFY2(again.exitCode == 3,
                 qPrintable(
                     QStringLiteral("build %1: %2 %3").arg(i).arg(again.exitCode).arg(again.err)));
        QCOMPARE(game.compiler.callCount(), i);
        QString said;
        QVERIFY2(launcher.runToEnd({}, &said) == 0, qPrintable(said));
    }
}

void WindowsProgramTest::writingPastTheRequestIsNotTaken() {
    const FailingGame game(0);
    WineLauncher launcher(game.settings());
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());
    // A second start's request, and a build command's, whose connection lasts a while after.
    for (const char* request : {"show", "build 1 check - 999999999999999999"}) {
        QProcess client;
        wine->setUp(client, QStringLiteral(INSTANCE_PIPE_WIN), {"flood", request});
        client.start();
        QVERIFY(client.waitForFinished(180000));
        const QByteArray out = client.readAllStandardOutput();
        const qint64 taken = out.split('\n').value(out.split('\n').size() - 2).toLongLong();
        QVERIFY2(client.exitCode() == 0 && out.endsWith('\n') && taken < 4 * 1024 * 1024,
                 (out + client.readAllStandardError()).constData());
    }
    // It goes on answering.
    const Finished check = launcher.runTwin({"--check"}, game.place.path());
    QCOMPARE(check.exitCode, 0);
    QCOMPARE(game.compiler.callCount(), 2);
}

void WindowsProgramTest::commandsThatDoNotReadAreLetGo() {
    // Each build's output is more than the launcher keeps for a command that does not read,
    // and the pipe has no buffer of its own: every answer waits for its reader.
    const FailingGame game(0);
    QByteArray output;
    for (int line = 1; line <= 25000; ++line)
        output += QByteArray::number(line).rightJustified(6, '0') + " of a long output\r\n";
    game.compiler.setOutput(output);
    WineLauncher launcher(game.settings());
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());

    constexpr int commands = 3;
    QProcess silent[commands];
    for (QProcess& command : silent) {
        wine->setUp(command, QStringLiteral(INSTANCE_PIPE_WIN),
                    {"silent", "build 1 check - 999999999999999999"});
        command.start();
    }
    for (QProcess& command : silent) {
        QVERIFY(command.waitForFinished(180000));
        QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
        QVERIFY(command.readAllStandardOutput().endsWith("let go\n"));
    }
    QCOMPARE(game.compiler.callCount(), commands);
    const Finished check = launcher.runTwin({"--check"}, game.place.path());
    QCOMPARE(check.exitCode, 0);
    QCOMPARE(game.compiler.callCount(), commands + 1);
}

void WindowsProgramTest::aLauncherStoppedDuringTheBuildIsGivenUp() {
    const FailingGame game(0);
    game.compiler.setOutput("Compiling...\r\n");
    game.compiler.hold();
    WineLauncher launcher(game.settings());
    QVERIFY(launcher.start());
    QVERIFY(!waitForWindow("Zandrell: Blitz3D").isEmpty());
    QProcess command;
    launcher.startTwin(command, {"--run"}, game.place.path());
    // The build's output has come: the command has heard that the build started.
    QVERIFY(waitFor([&] { return command.peek(64).contains("Compiling..."); }, 120000));
    const auto launcherPid = static_cast<pid_t>(launcher.process().processId());
    QCOMPARE(::kill(launcherPid, SIGSTOP), 0);
    const bool ended = command.waitForFinished(120000);
    QCOMPARE(::kill(launcherPid, SIGCONT), 0);
    if (!ended) {
        command.kill();
        command.waitForFinished();
    }
    QVERIFY2(ended, "the command waits on a stopped launcher");
    QCOMPARE(command.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(command.readAllStandardError());
    QVERIFY2(said.contains("has shown no sign of life"), qPrintable(said));
    game.compiler.release();
    const Finished check = launcher.runTwin({"--check"}, game.place.path());
    QCOMPARE(check.exitCode, 0);
}

void WindowsProgramTest::consoleTwinHandsAPlainStartToTheLauncher_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList();
    QTest::newRow("--hidden") << QStringList({"--hidden"});
}

void WindowsProgramTest::consoleTwinHandsAPlainStartToTheLauncher() {
    QFETCH(QStringList, arguments);

    WineLauncher launcher(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    const QString caption = QStringLiteral("Zandrell: Blitz3D");
    // It ends at once, the launcher going on without its console or pipes.
    const Finished start = launcher.runTwin(arguments, launcher.folder());
    QCOMPARE(start.exitCode, 0);
    QCOMPARE(start.out, QString());
    if (arguments.contains("--hidden")) {
        // With the same arguments: into the tray.
        QTRY_VERIFY_WITH_TIMEOUT(trayIcons().size() == 1, 30000);
        QVERIFY(!isShown(caption));
        // A second start shows the window of the first.
        QString said;
        QCOMPARE(launcher.runToEnd({}, &said), 0);
    }
    const QString window = waitForWindow(caption);
    QVERIFY(!window.isEmpty());
    run("wmctrl", {"-i", "-c", window});
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(caption) && trayIcons().isEmpty(), 30000);
}

void WindowsProgramTest::consoleTwinsLoginShortcutStartsTheLauncherItself() {
    const QString shortcut = startupShortcut();
    WineLauncher launcher(settingsWith("Z:\\b3d\\blitzcc.exe", "Z:\\game.bb", 2));
    const Finished on = launcher.runTwin({"--autostart", "on"}, launcher.folder());
    QCOMPARE(on.exitCode, 0);
    const QByteArray link = readFile(shortcut);
    QVERIFY2(!link.isEmpty(), qPrintable(on.out + on.err));
    // No console window at login: zandrell.exe, named in the shortcut's own text (UTF-16).
    const auto utf16 = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    const QString exe = windowsPath(launcher.folder() + "/zandrell.exe");
    QVERIFY(link.contains(utf16(exe)) || link.contains(exe.toLatin1()));
    QVERIFY(!link.toLower().contains("zandrell.com") &&
            !link.contains(utf16(QStringLiteral("zandrell.com"))));
    QCOMPARE(launcher.runTwin({"--autostart", "off"}, launcher.folder()).exitCode, 0);
    QVERIFY(!QFileInfo(shortcut).isFile());
}

void WindowsProgramTest::zipHoldsTheConsoleTwinBesideTheProgram() {
    const QString zip = QStringLiteral(ZANDRELL_PACKAGE_DIR "/zandrell-1.0-windows-x86_64.zip");
    QVERIFY(QFileInfo::exists(zip));
    const QStringList files = run("unzip", {"-Z1", zip}).split(u'\n', Qt::SkipEmptyParts);
    for (const char* name : {"zandrell.exe", "zandrell.com", "README.txt", "bcc.cfg"})
        QVERIFY2(files.contains(QStringLiteral("zandrell-1.0-windows-x86_64/") + name),
                 qPrintable(files.join(u' ')));
}

QTEST_GUILESS_MAIN(WindowsProgramTest)
#include "windows_program_test.moc"
