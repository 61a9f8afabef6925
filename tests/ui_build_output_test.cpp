// The compiler output window on the real main window: what a failed build shows, that a good
// build shows nothing while it is closed, that it follows the newest build while it is open,
// that there is only ever one, that it never takes the keyboard, and that its error place
// opens the editor.
#include "check_on_save.h"
#include "launcher_fixture.h"
#include "lifecycle.h"
#include "main_window.h"
#include "stand_in.h"

#include <QScopeGuard>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <algorithm>

using namespace launcher_fixture;

namespace {

// Closed windows are in the list as well, since topLevelWidgets() includes hidden ones: a size of
// 1 proves that the window exists, not that it is on the screen, so the tests check isVisible()
// separately. A size of 0 means that no window was made at all.
QList<QWidget*> outputWindows() {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "buildOutput")
            found << widget;
    }
    return found;
}

// Reads a label or a text field by its object name, as the user would see it. An empty result can
// mean a hidden label, an empty text or no such widget, so a comparison with QString() passes for
// all three.
QString textOf(QWidget* window, const char* name) {
    if (auto* label = window->findChild<QLabel*>(name)) {
        // isVisibleTo() asks whether the label would show if the window did, so the texts of a
        // closed window can still be read.
        if (!label->isVisibleTo(window))
            return {};
        // Link markup is taken out of rich text, so the tests compare plain sentences.
        return label->textFormat() == Qt::RichText
                   ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                   : label->text();
    }
    if (auto* edit = window->findChild<QPlainTextEdit*>(name))
        return edit->toPlainText();
    return {};
}

// The managed windows from the bottom of the stack to its top, as the window manager keeps
// them, by their ids in decimal.
QStringList stackingOrder() {
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400003, 0x600007"
    const QString list = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).section("# ", 1);
    QStringList ids;
    for (const QString& id : list.split(", ", Qt::SkipEmptyParts))
        ids << QString::number(id.trimmed().toULongLong(nullptr, 16));
    return ids;
}

bool isStackedAbove(const QString& upper, const QString& lower) {
    const QStringList order = stackingOrder();
    return order.contains(upper) && order.contains(lower) &&
           order.indexOf(upper) > order.indexOf(lower);
}

QString idOf(const QWidget* window) {
    return QString::number(window->winId());
}

// Another program the user types in, such as an editor: a window of its own that has the
// keyboard focus and lies above the launcher's windows.
class ProgramInUse {
public:
    ProgramInUse() {
        process_.start("xmessage", {"-name", "zandrell-program-in-use", "the user's editor"});
        waitFor(
            [&] {
                window_ = run("xdotool",
                              {"search", "--onlyvisible", "--classname", "zandrell-program-in-use"})
                              .section(u'\n', 0, 0);
                return !window_.isEmpty() || process_.state() == QProcess::NotRunning;
            },
            eventWaitMs);
    }
    ~ProgramInUse() {
        process_.kill();
        process_.waitForFinished();
    }
    ProgramInUse(const ProgramInUse&) = delete;
    ProgramInUse& operator=(const ProgramInUse&) = delete;

    const QString& window() const { return window_; }
    // The user clicks into it: the window manager gives it the focus and raises it.
    bool takeFocus() {
        run("xdotool", {"windowactivate", "--sync", window_});
        return waitFor([&] { return hasFocus(); }, eventWaitMs);
    }
    bool hasFocus() const { return run("xdotool", {"getactivewindow"}) == window_; }

private:
    QProcess process_;
    QString window_;
};

// True once every compiler started so far has ended and the launcher has reaped it.
// No call is still a child of this process, running or unreaped. (By its parent, since a
// busy machine soon gives an ended call's number to another process.)
bool allReaped(const StandInCompiler& compiler) {
    for (const StandInCall& call : compiler.calls()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(call.pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == QCoreApplication::applicationPid())
            return false;
    }
    return true;
}

// The builds that went through the stand-in wine, without the launcher's own program that keeps
// wine up between builds. That program starts at each build's end where none runs; the
// stand-in ends it at once, so that each build is followed by one.
qsizetype buildsThrough(const StandInCompiler& wine) {
    return std::ranges::count_if(wine.calls(), [](const StandInCall& call) {
        return call.arguments.value(0) != QLatin1String("cmd.exe");
    });
}

} // namespace

class BuildOutputTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedBuildShowsItsOutput();
    void goodBuildShowsNothing();
    void buildEndingAfterItsWindowIsGoneCallsNothing();
    void tenFailedBuildsLeaveOneWindow();
    void windowLeavesTheKeysAlone();
    void windowTellsWhatWineDid_data();
    void windowTellsWhatWineDid();
    void wineIsShownWhilePreparingItself();
    void missingWineFontIsOfferedAndCopied();
    void openWindowFollowsTheNewestBuild();
    void severalBuildsAtOnceAreTold();
    void errorPlaceOpensTheDefaultEditor();
    void enterOpensThePlaceWhereverTheFocusIs_data();
    void enterOpensThePlaceWhereverTheFocusIs();
    void newsComesAboveTheProgramInUse();
    void windowOpensBesideTheMainWindowOnItsScreen();
    void selectionSurvivesMoreOutput();
    void checksOnSaveSayWhatTheyFind();

private:
    void startWindow(const QByteArray& output, int status);
    void showWindowFor(const QString& compilerPath);
    void startThroughWine(const QByteArray& wineSays, bool withCourierFont = true);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<StandInCompiler> compiler_;
    std::unique_ptr<Lifecycle> lifecycle_;
    std::unique_ptr<MainWindow> window_;
    // Set by startThroughWine(), and null in the tests that start the compiler directly. cleanup()
    // takes it as the sign that the environment was changed.
    std::unique_ptr<StandInCompiler> wine_;
    // Its path is what the launcher is given as the compiler, but the calls are counted on wine_,
    // the program that is started for it.
    std::unique_ptr<StandInCompiler> windowsCompiler_;
    QByteArray oldPath_;
};

// Runs before every test function and every data row, so no settings file, prefix or call count
// carries over from one to the next.
void BuildOutputTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    compiler_ = std::make_unique<StandInCompiler>(dir_->filePath("Blitz2D/bin"), "blitzcc");
}

void BuildOutputTest::cleanup() {
    if (wine_) {
        wine_->release();
        qputenv("PATH", oldPath_);
        qunsetenv("WINEPREFIX");
    }
    wine_.reset();
    windowsCompiler_.reset();
    // The window was built on a reference to the lifecycle, so it has to go first.
    window_.reset();
    lifecycle_.reset();
    // An output window left over here would be counted by the next test. The loop runs over a
    // copied list, so deleting does not disturb it.
    for (QWidget* window : outputWindows())
        delete window;
}

// Output and exit status are set before the window exists, so the first build already finds them.
// Tests that change them later do so before starting the build that is meant to use them.
void BuildOutputTest::startWindow(const QByteArray& output, int status) {
    compiler_->setOutput(output);
    compiler_->setExitStatus(status);
    showWindowFor(compiler_->path());
}

void BuildOutputTest::showWindowFor(const QString& compilerPath) {
    QVERIFY(writeFile(dir_->filePath("bcc.cfg"),
                      compilerPath.toLocal8Bit() + "\r\n\r\n\r\n/src/main.bb\r\n1\r\n"));
    lifecycle_ = std::make_unique<Lifecycle>();
    QVERIFY(lifecycle_->startUp(dir_->path(), nullptr));
    window_ = std::make_unique<MainWindow>(*lifecycle_);
    window_->show();
    // Shown: a build needs no focus; a test that needs the keys there waits for them.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), eventWaitMs));
}

void BuildOutputTest::failedBuildShowsItsOutput() {
    startWindow("Parsing...\n\"/src/main.bb\":12:7:12:9:Function 'Foo' not found\n", 255);
    window_->runBuildAction(BuildAction::Debug);

    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QCOMPARE(textOf(output, "commandLine"), compiler_->path() + " -d \"/src/main.bb\"");
    QCOMPARE(textOf(output, "output"),
             QStringLiteral("Parsing...\n\"/src/main.bb\":12:7:12:9:Function 'Foo' not found\n"));
    QCOMPARE(textOf(output, "errorPlace"),
             QStringLiteral("Error in \"/src/main.bb\", line 12, column 7: Function 'Foo' not "
                            "found"));

    // Closed, it stays closed until the next failure, which shows it again.
    output->close();
    window_->runBuildAction(BuildAction::Run);
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QCOMPARE(textOf(output, "commandLine"), compiler_->path() + " \"/src/main.bb\"");
}

void BuildOutputTest::goodBuildShowsNothing() {
    startWindow("Parsing...\nTranslating...\nExecuting...\n", 0);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 1, eventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), eventWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 0);
}

void BuildOutputTest::buildEndingAfterItsWindowIsGoneCallsNothing() {
    // The compiler outlives the window that started it; its end must reach nothing of it.
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    compiler_->hold();
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 1, eventWaitMs);
    window_.reset();
    compiler_->release();
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), eventWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 0);
}

void BuildOutputTest::tenFailedBuildsLeaveOneWindow() {
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    for (int i = 0; i < 10; ++i)
        window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 10, eventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), eventWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 1);
    QVERIFY(outputWindows().constFirst()->isVisible());
}

void BuildOutputTest::windowLeavesTheKeysAlone() {
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    // The user types in the main window.
    QVERIFY(QTest::qWaitForWindowActive(window_.get(), eventWaitMs));
    run("xdotool", {"key", "F5"});
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(output, eventWaitMs));
    // The focus stays where the user was typing, and F5 still reaches the launcher.
    QCOMPARE(QApplication::activeWindow(), window_.get());
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    run("xdotool", {"key", "F5"});
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 2, eventWaitMs);
    QCOMPARE(QApplication::activeWindow(), window_.get());
}

void BuildOutputTest::windowTellsWhatWineDid_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("wineSays");
    QTest::addColumn<QString>("inDriveC"); // a file there before the build; empty: none
    QTest::addColumn<QString>("status");   // empty: no window; %1: wine's prefix, %2: the test's
                                           // folder
    QTest::addColumn<QString>("place");    // %1: the test's folder

    QTest::newRow("a new prefix") << int(BuildAction::Run)
                                  << QByteArray("wine: created the configuration directory "
                                                "'/home/user/.wine'\n")
                                  << ""
                                  << "Exit status 0."
                                  << "No errors.";
    // The executable cannot start without the product's fmod.dll beside it.
    QTest::newRow("F7 made the executable")
        << int(BuildAction::Exe) << QByteArray("Executable created succesfully.\n") << ""
        << "Exit status 0.\nThe executable is %1/drive_c/bin.exe.\nIt needs the product's "
           "fmod.dll beside it, or it ends at once: copy %2/Blitz3D/bin/fmod.dll to %1/drive_c."
        << "No errors.";
    QTest::newRow("F7 made the executable beside fmod.dll")
        << int(BuildAction::Exe) << QByteArray("Executable created succesfully.\n") << "FMOD.DLL"
        << "Exit status 0.\nThe executable is %1/drive_c/bin.exe."
        << "No errors.";
    QTest::newRow("F5 with nothing to say") << int(BuildAction::Run) << QByteArray() << ""
                                            << ""
                                            << "";
    // wine names the files of the Unix side on its drive Z:, and a user's own drives too.
    QTest::newRow("an error in wine's form of a Unix path")
        << int(BuildAction::Run) << QByteArray("\"z:%1\\Game\\sub.bb\":3:5:3:6:Not found\n") << ""
        << "Exit status 0."
        << "Error in \"%1/Game/sub.bb\", line 3, column 5: Not found";
    QTest::newRow("an error on drive C:")
        << int(BuildAction::Debug)
        << QByteArray("\"C:\\users\\Me\\main.bb\":1:2:1:3:Expecting end\n") << ""
        << "Exit status 0."
        << "Error in \"%1/prefix/drive_c/users/me/main.bb\", line 1, column 2: Expecting end";
}

void BuildOutputTest::windowTellsWhatWineDid() {
    QFETCH(int, action);
    QFETCH(QByteArray, wineSays);
    QFETCH(QString, inDriveC);
    QFETCH(QString, status);
    QFETCH(QString, place);

    // The test's folder in wine's form: "\tmp\...".
    wineSays.replace("%1",
                     QDir::toNativeSeparators(dir_->path()).replace(u'/', u'\\').toLocal8Bit());
    QVERIFY(QDir().mkpath(dir_->filePath("Game")) &&
            QDir().mkpath(dir_->filePath("prefix/drive_c/users/me")));
    if (!inDriveC.isEmpty())
        QVERIFY(writeFile(dir_->filePath("prefix/drive_c/" + inDriveC), "a library"));
    startThroughWine(wineSays);
    if (!wine_ || QTest::currentTestFailed())
        return; // skipped, or failed, in there
    window_->runBuildAction(static_cast<BuildAction>(action));
    QTRY_COMPARE_WITH_TIMEOUT(buildsThrough(*wine_), 1, eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(wine_->callCount(), 2, eventWaitMs); // each build, then the keeper
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*wine_), eventWaitMs);
    QCoreApplication::processEvents();
    if (status.isEmpty()) {
        QCOMPARE(outputWindows().size(), 0);
        return;
    }
    QCOMPARE(outputWindows().size(), 1);
    QWidget* output = outputWindows().constFirst();
    QVERIFY(output->isVisible());
    QCOMPARE(textOf(output, "status"),
             QString(status).replace("%1", dir_->filePath("prefix")).replace("%2", dir_->path()));
    QCOMPARE(textOf(output, "output"), QString::fromLatin1(wineSays));
    QVERIFY(textOf(output, "commandLine").endsWith("(through wine)"));
    QCOMPARE(textOf(output, "errorPlace"), QString(place).replace("%1", dir_->path()));
}

void BuildOutputTest::wineIsShownWhilePreparingItself() {
    startThroughWine("wine: created the configuration directory '/home/user/.wine'\n");
    if (!wine_ || QTest::currentTestFailed())
        return; // skipped, or failed, in there
    wine_->hold();
    window_->runBuildAction(BuildAction::Run);

    // Shown as it comes, while wine is still at work.
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QCOMPARE(textOf(output, "status"),
             QStringLiteral("Running: wine is preparing its configuration, which takes a while "
                            "the first time."));
    QCOMPARE(textOf(output, "output"),
             QStringLiteral("wine: created the configuration directory '/home/user/.wine'\n"));
    QCOMPARE(wine_->callCount(), 1);
    wine_->release();
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 0."),
                              eventWaitMs);

    // At the build's end the launcher keeps that wine up with a program of its own there,
    // which reads a pipe that nothing writes to.
    QTRY_COMPARE_WITH_TIMEOUT(wine_->callCount(), 2, eventWaitMs);
    const StandInCall keeper = wine_->calls().constLast();
    QCOMPARE(keeper.arguments, (QStringList{"cmd.exe", "/q", "/k"}));
    QCOMPARE(keeper.environment.value("WINEPREFIX"), dir_->filePath("prefix"));
    QCOMPARE(keeper.openDescriptors, QStringLiteral("012"));
}

void BuildOutputTest::missingWineFontIsOfferedAndCopied() {
    const QString wineFont = "/usr/share/wine/fonts/coure.fon";
    if (!QFileInfo::exists(wineFont))
        QSKIP("wine's fonts are not installed (fonts-wine)");
    startThroughWine(QByteArray(), false);
    if (!wine_ || QTest::currentTestFailed())
        return; // skipped, or failed, in there
    const QString font = dir_->filePath("prefix/drive_c/windows/Fonts/coure.fon");

    // F7 only makes the executable: nothing is run, nothing to say.
    window_->runBuildAction(BuildAction::Exe);
    QTRY_COMPARE_WITH_TIMEOUT(buildsThrough(*wine_), 1, eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(wine_->callCount(), 2, eventWaitMs); // each build, then the keeper
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*wine_), eventWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 1); // F7 names its executable
    QWidget* output = outputWindows().constFirst();
    QCOMPARE(textOf(output, "fontNotice"), QString());
    output->close();

    // F6 runs the program: the window opens to say what is missing, and copies it on a click.
    window_->runBuildAction(BuildAction::Debug);
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QVERIFY(textOf(output, "fontNotice").contains(QDir::toNativeSeparators(font)));
    QVERIFY(!QFileInfo::exists(font));
    auto* copy = output->findChild<QPushButton*>("copyFont");
    QVERIFY(copy && copy->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(output, eventWaitMs));
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(readFile(font), readFile(wineFont));
    QCOMPARE(textOf(output, "fontNotice"), QString());
    QCOMPARE(textOf(output, "editorMessage"),
             "Copied wine's coure.fon to " + QDir::toNativeSeparators(font) + ".");
    QVERIFY(!copy->isVisible());

    // Nothing more to say about it at the next Run.
    QTRY_COMPARE_WITH_TIMEOUT(wine_->callCount(), 4, eventWaitMs); // each build, then the keeper
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*wine_), eventWaitMs);
    output->close();
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(buildsThrough(*wine_), 3, eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(wine_->callCount(), 6, eventWaitMs); // each build, then the keeper
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*wine_), eventWaitMs);
    QCoreApplication::processEvents();
    QVERIFY(!output->isVisible());
}

void BuildOutputTest::openWindowFollowsTheNewestBuild() {
    const QString commandLine = compiler_->path() + " \"/src/main.bb\"";
    startWindow("\"/src/main.bb\":4:2:4:3:Expecting end of file\n", 255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QCOMPARE(textOf(output, "errorPlace"),
             QStringLiteral("Error in \"/src/main.bb\", line 4, column 2: Expecting end of file"));

    // The error fixed: the window turns to the new build at once, while it runs...
    compiler_->setOutput("Parsing...\n");
    compiler_->setExitStatus(0);
    compiler_->hold();
    window_->runBuildAction(BuildAction::Run);
    QCOMPARE(textOf(output, "status"), QStringLiteral("Running."));
    QCOMPARE(textOf(output, "errorPlace"), QString());
    QCOMPARE(textOf(output, "output"), QString());
    QCOMPARE(textOf(output, "commandLine"), commandLine);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "output"), QStringLiteral("Parsing...\n"),
                              eventWaitMs);
    // ... and says plainly that it went well.
    compiler_->release();
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 0."),
                              eventWaitMs);
    QCOMPARE(textOf(output, "errorPlace"), QStringLiteral("No errors."));
    QVERIFY(output->isVisible());

    // A new error takes its place.
    compiler_->setOutput("\"/src/main.bb\":9:1:9:2:Not enough parameters\n");
    compiler_->setExitStatus(255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QCOMPARE(textOf(output, "errorPlace"),
             QStringLiteral("Error in \"/src/main.bb\", line 9, column 1: Not enough parameters"));
    QCOMPARE(outputWindows().size(), 1);
}

void BuildOutputTest::severalBuildsAtOnceAreTold() {
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    compiler_->hold();
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QCOMPARE(textOf(output, "runningBuilds"), QString());

    // Each press starts a compiler, and the window follows the newest.
    compiler_->setOutput("\"/src/main.bb\":2:1:2:2:Expecting end of file\n");
    window_->runBuildAction(BuildAction::Debug);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 3, eventWaitMs);
    QCOMPARE(textOf(output, "runningBuilds"),
             QStringLiteral("3 builds are running at once; this window follows the newest."));
    QTRY_COMPARE_WITH_TIMEOUT(
        textOf(output, "errorPlace"),
        QStringLiteral("Error in \"/src/main.bb\", line 2, column 1: Expecting end of file"),
        eventWaitMs);
    QCOMPARE(textOf(output, "status"), QStringLiteral("Running."));

    compiler_->release();
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "runningBuilds"), QString(), eventWaitMs);
}

void BuildOutputTest::selectionSurvivesMoreOutput() {
    // A failed build opens the window; the next one is a program writing a line every 100 ms.
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    auto* text = output->findChild<QPlainTextEdit*>("output");
    QVERIFY(text);
    compiler_->setOutput(QByteArray());
    compiler_->setExitStatus(0);
    compiler_->writeLines(30);
    window_->runBuildAction(BuildAction::Run);
    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().count(u'\n') >= 2, eventWaitMs);

    // The user selects the first line while the program goes on writing.
    QTextCursor selection(text->document());
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    text->setTextCursor(selection);
    const QString selected = text->textCursor().selectedText();
    QVERIFY(!selected.isEmpty());
    const qsizetype before = text->toPlainText().size();
    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().size() > before + 10, eventWaitMs);
    QCOMPARE(text->textCursor().selectedText(), selected);
    QVERIFY(waitFor([&] { return allReaped(*compiler_); }));
}

void BuildOutputTest::errorPlaceOpensTheDefaultEditor() {
    // A stand-in editor, the desktop's default for the source's type, in a desktop of the
    // test's own.
    const QString source = dir_->filePath("game/main.bb");
    QVERIFY(QDir().mkpath(dir_->filePath("game")));
    QVERIFY(writeFile(source, "Print \"hello\"\nWaitKey\n"));
    const StandInCompiler editor(dir_->filePath("editor"), "my-editor");
    const QString config = dir_->filePath("config");
    const QString data = dir_->filePath("data");
    QVERIFY(QDir().mkpath(config) && QDir().mkpath(data + "/applications"));
    QVERIFY(writeFile(data + "/applications/my-editor.desktop",
                      "[Desktop Entry]\nType=Application\nName=My editor\nExec=" +
                          editor.path().toLocal8Bit() + " %f\nMimeType=text/plain;\n"));
    const QByteArray type = QMimeDatabase().mimeTypeForFile(source).name().toLatin1();
    QVERIFY(writeFile(config + "/mimeapps.list",
                      "[Default Applications]\ntext/plain=my-editor.desktop\n" + type +
                          "=my-editor.desktop\n"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    const auto restore = qScopeGuard([] {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    });

    startWindow("\"" + source.toLocal8Bit() + "\":2:3:2:4:Expecting end of file\n", 255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(textOf(output, "errorPlace").startsWith("Error in"), eventWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(output, eventWaitMs));

    // A real click on the place.
    auto* place = output->findChild<QLabel*>("errorPlace");
    const QPoint at = place->mapToGlobal(QPoint(4, place->height() / 2));
    run("xdotool",
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(editor.callCount(), 1, eventWaitMs);
    QCOMPARE(editor.calls().constFirst().arguments, QStringList{source});

    // Enter in the activated window.
    output->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(output, eventWaitMs));
    run("xdotool", {"key", "Return"});
    QTRY_COMPARE_WITH_TIMEOUT(editor.callCount(), 2, eventWaitMs);
    QCOMPARE(editor.calls().constLast().arguments, QStringList{source});
    QCOMPARE(textOf(output, "editorMessage"), QString());

    // An editor command of the user's own, typed into the window, is kept beside bcc.cfg and
    // opens the place from then on: Enter there opens it at once, and so does a click.
    const StandInCompiler own(dir_->filePath("own editor"), "edit");
    auto* command = output->findChild<QLineEdit*>("editorCommand");
    QVERIFY(command);
    command->setFocus();
    QTest::keyClicks(command, "\"" + own.path() + "\" --goto {file}:{line}:{column}");
    QTest::keyClick(command, Qt::Key_Return);
    QVERIFY(readFile(dir_->filePath("editor.cfg")).contains(own.path().toLocal8Bit()));
    QTRY_COMPARE_WITH_TIMEOUT(own.callCount(), 1, eventWaitMs);
    QCOMPARE(own.calls().constFirst().arguments, (QStringList{"--goto", source + ":2:3"}));
    // A synchronous move waits for motion: from elsewhere.
    run("xdotool", {"mousemove", "0", "0"});
    run("xdotool",
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(own.callCount(), 2, eventWaitMs);
    QCOMPARE(own.calls().constLast().arguments, (QStringList{"--goto", source + ":2:3"}));
    QCOMPARE(editor.callCount(), 2);

    // editor.cfg edited by hand while the window is open: the edit opens the place, and stays.
    const QByteArray handEdit = "# mine\n\"" + editor.path().toLocal8Bit() + "\" +{line} {file}\n";
    QVERIFY(writeFile(dir_->filePath("editor.cfg"), handEdit));
    run("xdotool", {"mousemove", "0", "0"});
    run("xdotool",
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(editor.callCount(), 3, eventWaitMs);
    QCOMPARE(editor.calls().constLast().arguments, (QStringList{"+2", source}));
    QCOMPARE(readFile(dir_->filePath("editor.cfg")), handEdit);
    QCOMPARE(own.callCount(), 2);
}

void BuildOutputTest::enterOpensThePlaceWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focusedWidget"); // empty: where activating the window puts it
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("typedInTheWindow"); // the editor command, else from editor.cfg
    QTest::newRow("as the window is activated") << "" << false << false;
    QTest::newRow("the output") << "output" << false << false;
    QTest::newRow("the output, keypad Enter") << "output" << true << false;
    QTest::newRow("the error's place") << "errorPlace" << false << false;
    QTest::newRow("the editor field") << "editorCommand" << false << false;
    QTest::newRow("the editor field, keypad Enter") << "editorCommand" << true << false;
    QTest::newRow("a command just typed") << "editorCommand" << false << true;
}

void BuildOutputTest::enterOpensThePlaceWhereverTheFocusIs() {
    QFETCH(QString, focusedWidget);
    QFETCH(bool, keypad);
    QFETCH(bool, typedInTheWindow);

    const QString source = dir_->filePath("main.bb");
    QVERIFY(writeFile(source, "Print \"hello\"\n"));
    const StandInCompiler editor(dir_->filePath("editor"), "edit");
    const QString command = "\"" + editor.path() + "\" --line {line} {file}";
    if (!typedInTheWindow)
        QVERIFY(writeFile(dir_->filePath("editor.cfg"), command.toLocal8Bit() + "\n"));
    // First shown and activated while a build runs that has no place to open yet.
    compiler_->hold();
    startWindow("wine: created the configuration directory '/home/user/.wine'\n", 0);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(output, eventWaitMs));
    output->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(output, eventWaitMs));
    compiler_->release();
    // The next build fails, and the window turns to its place.
    compiler_->setOutput("\"" + source.toLocal8Bit() + "\":7:2:7:3:Expecting end of file\n");
    compiler_->setExitStatus(255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QVERIFY(textOf(output, "errorPlace").startsWith("Error in"));
    QVERIFY(output->isActiveWindow());

    if (!focusedWidget.isEmpty()) {
        auto* widget = output->findChild<QWidget*>(focusedWidget);
        QVERIFY(widget);
        widget->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), widget, eventWaitMs);
    }
    if (typedInTheWindow) {
        QTest::keyClicks(QApplication::focusWidget(), command);
        QCOMPARE(editor.callCount(), 0);
    }
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && focused->window() == output);
    QTest::keyClick(focused, keypad ? Qt::Key_Enter : Qt::Key_Return,
                    keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE_WITH_TIMEOUT(editor.callCount(), 1, eventWaitMs);
    QCOMPARE(editor.calls().constFirst().arguments, (QStringList{"--line", "7", source}));
    QCOMPARE(textOf(output, "editorMessage"), QString());
    QVERIFY(readFile(dir_->filePath("editor.cfg")).contains(editor.path().toLocal8Bit()));
    // Held down, the key repeats; still one editor.
    QKeyEvent repeat(QEvent::KeyPress, keypad ? Qt::Key_Enter : Qt::Key_Return,
                     keypad ? Qt::KeypadModifier : Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(focused, &repeat);
    // One key, one editor: wait for the start that a second handling of the key would make.
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(editor), eventWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(editor.callCount(), 1);
}

void BuildOutputTest::newsComesAboveTheProgramInUse() {
    // A failed build opens the window; then the user goes on typing in another program,
    // whose window lies above it.
    startWindow("\"/src/main.bb\":3:1:3:2:Expecting end of file\n", 255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QVERIFY(QTest::qWaitForWindowExposed(output, eventWaitMs));
    ProgramInUse program;
    QVERIFY2(!program.window().isEmpty(), "the other program's window did not come");
    QVERIFY(program.takeFocus());
    QTRY_VERIFY_WITH_TIMEOUT(isStackedAbove(program.window(), idOf(output)), eventWaitMs);
    // The launcher has heard that it lost the focus.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), nullptr, eventWaitMs);

    // A good build has nothing to say: the window is drawn where it stands, below.
    compiler_->setOutput("Parsing...\n");
    compiler_->setExitStatus(0);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 0."),
                              eventWaitMs);
    QCOMPARE(textOf(output, "errorPlace"), QStringLiteral("No errors."));
    // A move waited for goes through the window manager after anything the launcher asked of
    // it before.
    const QRect place = launcher_fixture::geometryOf(program.window());
    run("xdotool", {"windowmove", "--sync", program.window(), QString::number(place.x() + 10),
                    QString::number(place.y() + 10)});
    QVERIFY2(isStackedAbove(program.window(), idOf(output)),
             qPrintable(stackingOrder().join(u' ')));
    QVERIFY(output->isVisible());

    // A new error comes above the program, and the keys stay with that program.
    compiler_->setOutput("\"/src/main.bb\":5:1:5:2:Not enough parameters\n");
    compiler_->setExitStatus(255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."),
                              eventWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(isStackedAbove(idOf(output), program.window()),
                              qPrintable(stackingOrder().join(u' ')), eventWaitMs);
    QVERIFY(program.hasFocus());
    QVERIFY(!output->isActiveWindow());
    QCOMPARE(QApplication::activeWindow(), nullptr);
}

void BuildOutputTest::windowOpensBesideTheMainWindowOnItsScreen() {
    startWindow("\"/src/main.bb\":3:1:3:2:Expecting end of file\n", 255);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(output, eventWaitMs));

    // Its frame as the window manager drew it, wholly in the free area of the main window's
    // screen, over none of the main window.
    const QRect area = window_->screen()->availableGeometry();
    QRect frame, mainFrame;
    const auto placed = [&] {
        frame = launcher_fixture::managerFrameOf(idOf(output));
        mainFrame = launcher_fixture::managerFrameOf(idOf(window_.get()));
        return !frame.isEmpty() && !mainFrame.isEmpty() && area.contains(frame) &&
               !frame.intersects(mainFrame);
    };
    const auto describe = [&] {
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        return QStringLiteral("window %1, main window %2, free area %3")
            .arg(text(frame), text(mainFrame), text(area));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(describe()), eventWaitMs);
}

void BuildOutputTest::startThroughWine(const QByteArray& wineSays, bool withCourierFont) {
    if (QStringLiteral(STAND_IN_COMPILER_WIN).isEmpty())
        QSKIP("the Windows stand-in needs i686-w64-mingw32-g++ (scripts/install-deps.sh test)");
    // A wine of the test's own on PATH, and a prefix whose drive C is where wine keeps it.
    wine_ = std::make_unique<StandInCompiler>(dir_->filePath("wine/bin"), "wine");
    wine_->setOutput(wineSays);
    const QString prefix = dir_->filePath("prefix");
    QVERIFY(QDir().mkpath(prefix + "/drive_c") && QDir().mkpath(prefix + "/dosdevices"));
    // The link's target is relative to dosdevices, where the link lies, so c: leads to the
    // prefix's own drive_c. z: leads to the root of the file system.
    QVERIFY(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
    QVERIFY(QFile::link("/", prefix + "/dosdevices/z:"));
    // Any file of that name will do to keep the font notice out of tests about other things.
    if (withCourierFont) {
        QVERIFY(QDir().mkpath(prefix + "/drive_c/windows/Fonts"));
        QVERIFY(writeFile(prefix + "/drive_c/windows/Fonts/coure.fon", "a font"));
    }
    oldPath_ = qgetenv("PATH");
    // In front, so that this wine is found before an installed one; the rest of PATH stays for the
    // other programs. Both variables are set before showWindowFor(), so the launcher sees them
    // from its start.
    qputenv("PATH", dir_->filePath("wine/bin").toLocal8Bit() + ':' + oldPath_);
    qputenv("WINEPREFIX", prefix.toLocal8Bit());
    windowsCompiler_ = std::make_unique<StandInCompiler>(dir_->filePath("Blitz3D/bin"),
                                                         "blitzcc.exe", STAND_IN_COMPILER_WIN);
    showWindowFor(windowsCompiler_->path());
}

// Check on save, switched on in a zandrell.cfg written before the start: a save that breaks
// the source brings the window up with the error; the next, good one turns it to "No
// errors."; a key press during a check starts at once and keeps the window; a save stops a
// check that does not end.
void BuildOutputTest::checksOnSaveSayWhatTheyFind() {
    const QString source = dir_->filePath("game/main.bb");
    QVERIFY(QDir().mkpath(dir_->filePath("game")));
    QVERIFY(writeFile(source, "Print 1\n"));
    QVERIFY(writeFile(dir_->filePath("bcc.cfg"), compiler_->path().toLocal8Bit() + "\r\n\r\n\r\n" +
                                                     source.toLocal8Bit() + "\r\n1\r\n"));
    QVERIFY(writeFile(dir_->filePath("zandrell.cfg"), "check-on-save=on\n"));
    lifecycle_ = std::make_unique<Lifecycle>();
    QVERIFY(lifecycle_->startUp(dir_->path(), nullptr));
    window_ = std::make_unique<MainWindow>(*lifecycle_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), eventWaitMs));
    auto* menuSwitch = window_->findChild<QAction*>("mnuCheckOnSave");
    QVERIFY(menuSwitch && menuSwitch->isChecked());
    const auto* checks = window_->findChild<CheckOnSave*>();
    QVERIFY(checks);
    QTRY_VERIFY_WITH_TIMEOUT(!checks->saveChecks().followedFiles().isEmpty() &&
                                 checks->saveChecks().allChangesTakenIn(),
                             eventWaitMs);

    compiler_->setOutput("\"" + source.toLocal8Bit() + "\":1:7:1:8:Expecting expression\n");
    compiler_->setExitStatus(255);
    QVERIFY(writeFile(source, "Print (\n"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 1, eventWaitMs);
    QCOMPARE(compiler_->calls().constFirst().arguments, (QStringList{"-c", source}));
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, eventWaitMs);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "errorPlace"),
                              "Error in \"" + source + "\", line 1, column 7: Expecting expression",
                              eventWaitMs);

    compiler_->setOutput(QByteArray());
    compiler_->setExitStatus(0);
    QVERIFY(writeFile(source, "Print 2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 2, eventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "errorPlace"), QStringLiteral("No errors."),
                              eventWaitMs);

    // A key press during a check starts its build at once, and the window follows the build.
    compiler_->hold();
    QVERIFY(writeFile(source, "Print 3\n"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 3, eventWaitMs);
    window_->runBuildAction(BuildAction::Run);
    // The check is still held: the build did not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 4, eventWaitMs);
    QCOMPARE(compiler_->calls().constLast().arguments, QStringList{source});
    QVERIFY(!textOf(output, "commandLine").contains(" -c "));

    // A save while that check does not end (a compiler held by a crash dialog): the check is
    // stopped, the build is not, and the newer save is checked at once.
    QVERIFY(writeFile(source, "Print 3 again\n"));
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 5, eventWaitMs);
    QCOMPARE(compiler_->calls().constLast().arguments, (QStringList{"-c", source}));
    const auto alive = [&](int call) {
        return QFileInfo::exists(QStringLiteral("/proc/%1").arg(compiler_->calls().at(call).pid));
    };
    QTRY_VERIFY_WITH_TIMEOUT(!alive(2), eventWaitMs);
    QVERIFY(alive(3));
    compiler_->release();
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), eventWaitMs);

    // Off: nothing is followed, so saves start nothing; zandrell.cfg says so.
    menuSwitch->setChecked(false);
    QVERIFY(readFile(dir_->filePath("zandrell.cfg")).contains("check-on-save=off"));
    QVERIFY(checks->saveChecks().followedFiles().isEmpty());
    QVERIFY(writeFile(source, "Print 4\n"));
    QVERIFY(checks->saveChecks().allChangesTakenIn());
    QCOMPARE(compiler_->callCount(), 5);
}

QTEST_MAIN(BuildOutputTest)
#include "ui_build_output_test.moc"
