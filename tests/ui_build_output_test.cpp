// The compiler output window on the real main window: what a failed build shows, that a good
// build shows nothing, that there is only ever one, and that it never takes the keyboard.
#include "launcher_fixture.h"
#include "lifecycle.h"
#include "main_window.h"
#include "stand_in.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace launcher_fixture;

namespace {

QList<QWidget*> outputWindows() {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "buildOutput")
            found << widget;
    }
    return found;
}

QString textOf(QWidget* window, const char* name) {
    if (auto* label = window->findChild<QLabel*>(name))
        return label->isVisibleTo(window) ? label->text() : QString();
    if (auto* edit = window->findChild<QPlainTextEdit*>(name))
        return edit->toPlainText();
    return {};
}

// True once every compiler started so far has ended and the launcher has reaped it.
bool allReaped(const StandInCompiler& compiler) {
    for (const StandInCall& call : compiler.calls()) {
        if (QFileInfo::exists(QStringLiteral("/proc/%1").arg(call.pid)))
            return false;
    }
    return true;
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

private:
    void startWindow(const QByteArray& output, int status);
    void showWindowFor(const QString& compilerPath);
    void startThroughWine(const QByteArray& wineSays);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<StandInCompiler> compiler_;
    std::unique_ptr<Lifecycle> lifecycle_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<StandInCompiler> wine_;
    std::unique_ptr<StandInCompiler> windowsCompiler_;
    QByteArray oldPath_;
};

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
    window_.reset();
    lifecycle_.reset();
    for (QWidget* window : outputWindows())
        delete window;
}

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
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void BuildOutputTest::failedBuildShowsItsOutput() {
    startWindow("Parsing...\n\"/src/main.bb\":12:7:12:9:Function 'Foo' not found\n", 255);
    window_->runBuildAction(BuildAction::Debug);

    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, 20000);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 255."), 20000);
    QCOMPARE(textOf(output, "commandLine"), compiler_->path() + " -d \"/src/main.bb\"");
    QCOMPARE(textOf(output, "output"),
             QStringLiteral("Parsing...\n\"/src/main.bb\":12:7:12:9:Function 'Foo' not found\n"));
    QCOMPARE(textOf(output, "errorPlace"),
             QStringLiteral("Error in \"/src/main.bb\", line 12, column 7: Function 'Foo' not "
                            "found"));

    // Closed, it stays closed until the next failure, which shows it again.
    output->close();
    window_->runBuildAction(BuildAction::Run);
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), 20000);
    QCOMPARE(textOf(output, "commandLine"), compiler_->path() + " \"/src/main.bb\"");
}

void BuildOutputTest::goodBuildShowsNothing() {
    startWindow("Parsing...\nTranslating...\nExecuting...\n", 0);
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 0);
}

void BuildOutputTest::buildEndingAfterItsWindowIsGoneCallsNothing() {
    // The compiler outlives the window that started it; its end must reach nothing of it.
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    compiler_->hold();
    window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 1, 20000);
    window_.reset();
    compiler_->release();
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 0);
}

void BuildOutputTest::tenFailedBuildsLeaveOneWindow() {
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    for (int i = 0; i < 10; ++i)
        window_->runBuildAction(BuildAction::Run);
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 10, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*compiler_), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(outputWindows().size(), 1);
    QVERIFY(outputWindows().constFirst()->isVisible());
}

void BuildOutputTest::windowLeavesTheKeysAlone() {
    startWindow("\"/src/main.bb\":1:1:1:2:Expecting end of file\n", 255);
    run("xdotool", {"key", "F5"});
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, 20000);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(output));
    // The focus stays where the user was typing, and F5 still reaches the launcher.
    QCOMPARE(QApplication::activeWindow(), window_.get());
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    run("xdotool", {"key", "F5"});
    QTRY_COMPARE_WITH_TIMEOUT(compiler_->callCount(), 2, 20000);
    QCOMPARE(QApplication::activeWindow(), window_.get());
}

void BuildOutputTest::windowTellsWhatWineDid_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("wineSays");
    QTest::addColumn<QString>("status"); // empty: no window; %1: wine's prefix

    QTest::newRow("a new prefix") << int(BuildAction::Run)
                                  << QByteArray("wine: created the configuration directory "
                                                "'/home/user/.wine'\n")
                                  << "Exit status 0.";
    QTest::newRow("F7 made the executable")
        << int(BuildAction::Exe) << QByteArray("Executable created succesfully.\n")
        << "Exit status 0.\nThe executable is %1/drive_c/bin.exe.";
    QTest::newRow("F5 with nothing to say") << int(BuildAction::Run) << QByteArray() << "";
}

void BuildOutputTest::windowTellsWhatWineDid() {
    QFETCH(int, action);
    QFETCH(QByteArray, wineSays);
    QFETCH(QString, status);

    startThroughWine(wineSays);
    window_->runBuildAction(static_cast<BuildAction>(action));
    QTRY_COMPARE_WITH_TIMEOUT(wine_->callCount(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(*wine_), 20000);
    QCoreApplication::processEvents();
    if (status.isEmpty()) {
        QCOMPARE(outputWindows().size(), 0);
        return;
    }
    QCOMPARE(outputWindows().size(), 1);
    QWidget* output = outputWindows().constFirst();
    QVERIFY(output->isVisible());
    QCOMPARE(textOf(output, "status"), status.arg(dir_->filePath("prefix")));
    QCOMPARE(textOf(output, "output"), QString::fromLatin1(wineSays));
    QVERIFY(textOf(output, "commandLine").endsWith("(through wine)"));
}

void BuildOutputTest::wineIsShownWhilePreparingItself() {
    startThroughWine("wine: created the configuration directory '/home/user/.wine'\n");
    wine_->hold();
    window_->runBuildAction(BuildAction::Run);

    // Shown as it comes, while wine is still at work.
    QTRY_COMPARE_WITH_TIMEOUT(outputWindows().size(), 1, 20000);
    QWidget* output = outputWindows().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), 20000);
    QCOMPARE(textOf(output, "status"),
             QStringLiteral("Running: wine is preparing its configuration, which takes a while "
                            "the first time."));
    QCOMPARE(textOf(output, "output"),
             QStringLiteral("wine: created the configuration directory '/home/user/.wine'\n"));
    QCOMPARE(wine_->callCount(), 1);
    wine_->release();
    QTRY_COMPARE_WITH_TIMEOUT(textOf(output, "status"), QStringLiteral("Exit status 0."), 20000);
}

void BuildOutputTest::startThroughWine(const QByteArray& wineSays) {
    if (QStringLiteral(STAND_IN_COMPILER_WIN).isEmpty())
        QSKIP("the Windows stand-in needs i686-w64-mingw32-g++ (scripts/install-deps.sh test)");
    // A wine of the test's own on PATH, and a prefix whose drive C is where wine keeps it.
    wine_ = std::make_unique<StandInCompiler>(dir_->filePath("wine/bin"), "wine");
    wine_->setOutput(wineSays);
    const QString prefix = dir_->filePath("prefix");
    QVERIFY(QDir().mkpath(prefix + "/drive_c") && QDir().mkpath(prefix + "/dosdevices"));
    QVERIFY(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", dir_->filePath("wine/bin").toLocal8Bit() + ':' + oldPath_);
    qputenv("WINEPREFIX", prefix.toLocal8Bit());
    windowsCompiler_ = std::make_unique<StandInCompiler>(dir_->filePath("Blitz3D/bin"),
                                                         "blitzcc.exe", STAND_IN_COMPILER_WIN);
    showWindowFor(windowsCompiler_->path());
}

QTEST_MAIN(BuildOutputTest)
#include "ui_build_output_test.moc"
