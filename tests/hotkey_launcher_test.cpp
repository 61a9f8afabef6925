// The launcher's global keys on a real X server: keys pressed through XTEST while another
// window has the focus start the stand-in compiler with the right arguments.

#include "hotkey_harness.h"
#include "launcher_fixture.h"

#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

using namespace hotkey_harness;

namespace {

// The window that has the focus while keys are pressed; counts the key presses that reach it.
class FocusWindow : public QWidget {
public:
    FocusWindow() {
        setWindowTitle(QStringLiteral("another program"));
        resize(200, 100);
    }

    int presses = 0; // of F5, F6 and F7, auto-repeats included; the lock keys do reach it
    int f10Presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() >= Qt::Key_F5 && event->key() <= Qt::Key_F7)
            ++presses;
        if (event->key() == Qt::Key_F10)
            ++f10Presses;
    }
};

QList<QStringList> sorted(QList<QStringList> calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

qsizetype count(const QList<QStringList>& calls, const QStringList& arguments) {
    return std::count(calls.begin(), calls.end(), arguments);
}

} // namespace

class HotkeyLauncherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keysStartTheRightCompilerLine_data();
    void keysStartTheRightCompilerLine();
    void heldKeyStartsOneCompiler();
    void quickPressesStartOneCompilerEach();
    void keysAreFreeAfterTheLauncherEnds_data();
    void keysAreFreeAfterTheLauncherEnds();
    void keyHeldByAnotherProgramIsReportedAndTheOthersWork();
    void keysFollowANewKeymap();
    void keysFollowAMappingChange_data();
    void keysFollowAMappingChange();

private:
    std::unique_ptr<FocusWindow> focus_;
};

void HotkeyLauncherTest::initTestCase() {
    focus_ = std::make_unique<FocusWindow>();
    QVERIFY(showMapped(*focus_));
}

// Every case starts with the keys going to the focus window, as in any other program.
void HotkeyLauncherTest::init() {
    focus_->presses = 0;
    focus_->f10Presses = 0;
    const QString id = QString::number(focus_->winId());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), id, eventWaitMs);
    QCOMPARE(probe({QStringLiteral("locks")}), QStringLiteral("locks"));
}

void HotkeyLauncherTest::keysStartTheRightCompilerLine_data() {
    QTest::addColumn<QStringList>("lockKeys");
    QTest::addColumn<QString>("locksOn");
    QTest::addColumn<QString>("window"); // shown, unmapped (by another client) or in the tray

    QTest::newRow("no lock on") << QStringList{} << "locks"
                                << "shown";
    QTest::newRow("NumLock on") << QStringList{"Num_Lock"} << "locks num"
                                << "shown";
    QTest::newRow("CapsLock on") << QStringList{"Caps_Lock"} << "locks caps"
                                 << "shown";
    QTest::newRow("both on") << QStringList{"Num_Lock", "Caps_Lock"} << "locks caps num"
                             << "shown";
    QTest::newRow("window unmapped") << QStringList{} << "locks"
                                     << "unmapped";
    QTest::newRow("window in the tray") << QStringList{} << "locks"
                                        << "tray";
    QTest::newRow("window in the tray, NumLock and CapsLock on")
        << QStringList{"Num_Lock", "Caps_Lock"} << "locks caps num"
        << "tray";
}

void HotkeyLauncherTest::keysStartTheRightCompilerLine() {
    QFETCH(QStringList, lockKeys);
    QFETCH(QString, locksOn);
    QFETCH(QString, window);

    Launcher launcher;
    QVERIFY(launcher.start());
    if (window == "unmapped") {
        xdotool({QStringLiteral("windowunmap"), QStringLiteral("--sync"), launcher.window()});
    } else if (window == "tray") {
        QVERIFY(launcher.waitUntilShown());
        // xdotool's synchronous move waits for a move: the pointer may still be on the button.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        launcher_fixture::pressTrayButton(launcher.window());
        QVERIFY2(launcher.waitUntilHidden(), "the tray button did not hide the window");
    }
    if (window != "shown") {
        // Whatever hid it, the focus goes back to the other program.
        const QString id = QString::number(focus_->winId());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), id, eventWaitMs);
    }
    if (!lockKeys.isEmpty())
        xdotool(QStringList{QStringLiteral("key")} + lockKeys);
    QCOMPARE(probe({QStringLiteral("locks")}), locksOn);

    xdotool(
        {QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("F6"), QStringLiteral("F7")});
    const bool arrived = launcher.waitForCalls(3);
    // Put the locks back before anything can fail, for the cases after this one.
    if (!lockKeys.isEmpty())
        xdotool(QStringList{QStringLiteral("key")} + lockKeys);
    QVERIFY2(arrived, qPrintable(launcher.standardError()));

    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({runArguments(), debugArguments(), exeArguments()}));
    QCOMPARE(focus_->presses, 0); // the launcher took them: the focused program saw none
    QCOMPARE(launcher.standardError(), QString());
}

void HotkeyLauncherTest::heldKeyStartsOneCompiler() {
    // Without the launcher the key repeats in the focused window: the server does auto-repeat.
    xdotool({QStringLiteral("keydown"), QStringLiteral("F5"), QStringLiteral("sleep"),
             QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("F5")});
    QTRY_VERIFY2_WITH_TIMEOUT(focus_->presses > 1,
                              "a held key does not repeat here; the case would show nothing",
                              eventWaitMs);

    Launcher launcher;
    QVERIFY(launcher.start());
    xdotool({QStringLiteral("keydown"), QStringLiteral("F5"), QStringLiteral("sleep"),
             QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("F5"),
             QStringLiteral("key"), QStringLiteral("F6")});
    // F6 comes after every repeat of F5; once its compiler has started, all F5 starts are known.
    QVERIFY(launcher.waitForCalls(2));
    QTRY_VERIFY_WITH_TIMEOUT(count(launcher.calls(), debugArguments()) == 1, eventWaitMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(count(launcher.calls(), runArguments()), 1);
}

void HotkeyLauncherTest::quickPressesStartOneCompilerEach() {
    Launcher launcher;
    QVERIFY(launcher.start());
    QStringList keys{QStringLiteral("key")};
    for (int i = 0; i < 10; ++i)
        keys << QStringLiteral("F5");
    xdotool(keys << QStringLiteral("F6"));
    QVERIFY(launcher.waitForCalls(11));
    QTRY_VERIFY_WITH_TIMEOUT(count(launcher.calls(), debugArguments()) == 1, eventWaitMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(count(launcher.calls(), runArguments()), 10);
}

void HotkeyLauncherTest::keysAreFreeAfterTheLauncherEnds_data() {
    QTest::addColumn<bool>("killed");
    QTest::newRow("ended by SIGTERM") << false;
    QTest::newRow("killed with SIGKILL") << true;
}

void HotkeyLauncherTest::keysAreFreeAfterTheLauncherEnds() {
    QFETCH(bool, killed);
    const QStringList keys{QStringLiteral("check"), QStringLiteral("F5"), QStringLiteral("F6"),
                           QStringLiteral("F7")};
    const QString busy = QStringLiteral("F5 BUSY\nF6 BUSY\nF7 BUSY");
    const QString free = QStringLiteral("F5 FREE\nF6 FREE\nF7 FREE");

    Launcher launcher;
    QVERIFY(launcher.start());
    QCOMPARE(probe(keys), busy);
    if (killed)
        launcher.process().kill();
    else
        launcher.process().terminate();
    QVERIFY(launcher.process().waitForFinished(20000));
    if (!killed)
        QCOMPARE(launcher.process().exitCode(), 0);
    // The server lets go of a dead client's grabs once it has seen the connection close.
    QTRY_COMPARE_WITH_TIMEOUT(probe(keys), free, eventWaitMs);
}

void HotkeyLauncherTest::keyHeldByAnotherProgramIsReportedAndTheOthersWork() {
    KeyHolder holder(QStringLiteral("F6"));
    QVERIFY(holder.holds());

    Launcher launcher;
    QVERIFY(launcher.start());
    QTRY_VERIFY_WITH_TIMEOUT(launcher.standardError().contains(u'\n'), eventWaitMs);
    QCOMPARE(launcher.standardError(),
             QStringLiteral("zandrell: F6 is held by another program; it will not start the "
                            "compiler.\n"));
    // The user sees it too, once, in a notice of the launcher's own.
    QTRY_COMPARE_WITH_TIMEOUT(
        xdotool({"search", "--all", "--onlyvisible", "--pid",
                 QString::number(launcher.process().processId()), "--name", "^Zandrell$"})
            .split(u'\n', Qt::SkipEmptyParts)
            .size(),
        1, eventWaitMs);

    xdotool(
        {QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("F6"), QStringLiteral("F7")});
    QVERIFY(launcher.waitForCalls(2));
    QTRY_VERIFY_WITH_TIMEOUT(holder.process().canReadLine(), eventWaitMs);
    QCOMPARE(holder.process().readLine().trimmed(),
             QByteArray("PRESS F6")); // F6 went to its holder
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({runArguments(), exeArguments()}));
    QVERIFY(launcher.process().state() == QProcess::Running);
}

// The keycode that gives `keysym` first, from xmodmap's table ("keycode  71 = F5 F5 ...").
QString keycodeOf(const QString& keysym) {
    for (const QString& line :
         run(QStringLiteral("xmodmap"), {QStringLiteral("-pke")}).split(u'\n')) {
        const QStringList words = line.simplified().split(u' ');
        if (words.size() > 3 && words[0] == QLatin1String("keycode") && words[3] == keysym)
            return words[1];
    }
    return {};
}

// setxkbmap loads a whole new keymap, which XKB announces with an event of its own and no core
// MappingNotify. Here F5 first moves onto F10's keycode, then the layout is set back: F5 must
// start the compiler again and F10 must not.
void HotkeyLauncherTest::keysFollowANewKeymap() {
    const QString f5 = keycodeOf(QStringLiteral("F5"));
    const QString f10 = keycodeOf(QStringLiteral("F10"));
    QVERIFY(!f5.isEmpty() && !f10.isEmpty());

    Launcher launcher;
    QVERIFY(launcher.start());
    run(QStringLiteral("xmodmap"),
        {QStringLiteral("-e"), QStringLiteral("keycode %1 = NoSymbol").arg(f5),
         QStringLiteral("-e"), QStringLiteral("keycode %1 = F5").arg(f10)});
    QCOMPARE(keycodeOf(QStringLiteral("F5")), f10);
    QVERIFY2(waitFor([&] {
                 xdotool({QStringLiteral("key"), QStringLiteral("F5")});
                 return launcher.waitForCalls(1, 500);
             }),
             "F5 never reached the launcher on its new keycode");

    run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    QCOMPARE(keycodeOf(QStringLiteral("F5")), f5);
    QCOMPARE(keycodeOf(QStringLiteral("F10")), f10);
    const qsizetype before = launcher.calls().size();
    QVERIFY2(waitFor([&] {
                 xdotool({QStringLiteral("key"), QStringLiteral("F5")});
                 return launcher.waitForCalls(before + 1, 500);
             }),
             "F5 never reached the launcher after the layout was set back");
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    const qsizetype afterF5 = launcher.calls().size();

    // The new launcher window took the focus; F10 goes to the other program.
    const QString id = QString::number(focus_->winId());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), id, eventWaitMs);
    xdotool({QStringLiteral("key"), QStringLiteral("F10")});
    QTRY_COMPARE_WITH_TIMEOUT(focus_->f10Presses, 1, eventWaitMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(launcher.calls().size(), afterF5);
    for (const QStringList& call : launcher.calls())
        QCOMPARE(call, runArguments());
    QCOMPARE(launcher.standardError(), QString());
}

// A new keyboard mapping can move F5 to another keycode, or NumLock to another modifier; the
// launcher follows. Last, since the mapping stays changed for the rest of this X server's run.
void HotkeyLauncherTest::keysFollowAMappingChange_data() {
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QStringList>("lockKeys");
    QTest::addColumn<QString>("locksOn");

    QTest::newRow("NumLock on another modifier")
        << QStringList{"move-numlock"} << QStringList{"Num_Lock"} << "locks num";
    QTest::newRow("F5 on another keycode") << QStringList{"move", "F5"} << QStringList{} << "locks";
}

void HotkeyLauncherTest::keysFollowAMappingChange() {
    QFETCH(QStringList, change);
    QFETCH(QStringList, lockKeys);
    QFETCH(QString, locksOn);

    Launcher launcher;
    QVERIFY(launcher.start());
    QVERIFY(probe(change).startsWith("MOVED"));
    if (!lockKeys.isEmpty())
        xdotool(QStringList{QStringLiteral("key")} + lockKeys);
    QCOMPARE(probe({QStringLiteral("locks")}), locksOn);

    // The launcher grabs anew when it reads the change; until then F5 goes to the focus window.
    const bool arrived = waitFor([&] {
        xdotool({QStringLiteral("key"), QStringLiteral("F5")});
        return launcher.waitForCalls(1, 500);
    });
    if (!lockKeys.isEmpty())
        xdotool(QStringList{QStringLiteral("key")} + lockKeys);
    QVERIFY2(arrived, "F5 never reached the launcher after the mapping change");
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(launcher.calls().value(0), runArguments());
    QCOMPARE(launcher.standardError(), QString());
}

QTEST_MAIN(HotkeyLauncherTest)
#include "hotkey_launcher_test.moc"
