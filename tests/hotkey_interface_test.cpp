// GlobalHotkey on a real X server, in this process: what it holds, what it tells the user
// when it cannot, and that release() lets the key go while the program still runs.

#include "global_hotkey.h"
#include "global_hotkey_texts.h"
#include "hotkey_harness.h"
#include "scoped_environment.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace hotkey_harness;

namespace {

// Drives GlobalHotkey objects in the test process while one window keeps the keyboard focus. A key
// pressed through xdotool ends in one of two places: a held key raises keyPressed, counted by a
// QSignalSpy, and a free one reaches the focus window and raises its counter. A separate probe
// program reports whether a key can still be taken, which shows the X server's view besides the
// object's own. The cases on names and remedies press no key and compare texts only.
class FocusWindow : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

} // namespace

// Qt Test runs initTestCase first and the other slots in the order they are declared. The cases
// share the focus window and its counter, so a new case that lets a key through to the window
// affects the ones declared after it.
class HotkeyInterfaceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void remedyNamesTheDesktopInUse_data();
    void remedyNamesTheDesktopInUse();
    void keyNames_data();
    void keyNames();
    void heldKeyRaisesOneEventPerPress();
    void secondHoldInThisProgramIsRefused();
    void releaseLetsOtherProgramsHaveTheKey();
    void keyTakenByAnotherProgram();

private:
    // A QWidget needs a QApplication before it is constructed; QTEST_MAIN creates the application
    // first and this object after it.
    FocusWindow focus_;
};

void HotkeyInterfaceTest::initTestCase() {
    // An empty text means that keys can be held in this session. If it is not empty, Qt Test runs
    // none of the cases, instead of failing each of them for the same reason.
    QCOMPARE(globalHotkeyProblem(), QString());
    QVERIFY(showMapped(focus_));
    const QString id = QString::number(focus_.winId());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    // Asks the server again until the focus has really moved, since a key sent earlier would go to
    // some other window.
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), id, eventWaitMs);
}

void HotkeyInterfaceTest::keyNames_data() {
    QTest::addColumn<int>("vkey");
    // The function keys count up from 112, so F5 is 112 + 4 = 116 and F24 is 112 + 23 = 135.
    // Letters and digits are given by their character code. A key without a name of its own is
    // shown by its decimal number: 0x2d is 2 * 16 + 13 = 45.
    QTest::addColumn<QString>("name");
    QTest::newRow("F1") << 112 << "F1";
    QTest::newRow("F5") << 116 << "F5";
    QTest::newRow("F6") << 117 << "F6";
    QTest::newRow("F7") << 118 << "F7";
    QTest::newRow("F12") << 123 << "F12";
    QTest::newRow("F24") << 135 << "F24";
    QTest::newRow("letter") << int('B') << "B";
    QTest::newRow("digit") << int('7') << "7";
    QTest::newRow("other") << 0x2d << "key 45";
}

void HotkeyInterfaceTest::keyNames() {
    QFETCH(int, vkey);
    QFETCH(QString, name);
    QCOMPARE(GlobalHotkey::keyName(vkey), name);
}

void HotkeyInterfaceTest::heldKeyRaisesOneEventPerPress() {
    GlobalHotkey f5(116);
    QVERIFY(f5.isHeld());
    QCOMPARE(f5.failure(), QString());
    QSignalSpy presses(&f5, &GlobalHotkey::keyPressed);
    xdotool({QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("F5")});
    QTRY_COMPARE_WITH_TIMEOUT(presses.size(), 2, eventWaitMs);
    // The counter is not set to zero in this case: a press that reached the window in an earlier
    // case would fail it as well.
    QCOMPARE(focus_.presses, 0);
}

// The refusal has to name this program as the holder, not another one as in
// keyTakenByAnotherProgram.
void HotkeyInterfaceTest::secondHoldInThisProgramIsRefused() {
    GlobalHotkey first(116);
    GlobalHotkey second(116);
    QVERIFY(first.isHeld());
    QVERIFY(!second.isHeld());
    QCOMPARE(second.failure(), QStringLiteral("F5 is held already by this program."));
    // Releasing the object that was refused must not take the key from the one that holds it, so
    // the probe still finds F5 busy.
    second.release();
    QCOMPARE(probe({QStringLiteral("check"), QStringLiteral("F5")}), QStringLiteral("F5 BUSY"));
}

void HotkeyInterfaceTest::releaseLetsOtherProgramsHaveTheKey() {
    GlobalHotkey f7(118);
    QSignalSpy presses(&f7, &GlobalHotkey::keyPressed);
    // The probe has to find the key busy first; otherwise the FREE below would not show that
    // release() changed anything.
    QCOMPARE(probe({QStringLiteral("check"), QStringLiteral("F7")}), QStringLiteral("F7 BUSY"));
    f7.release();
    f7.release(); // twice does no harm
    QVERIFY(!f7.isHeld());
    QCOMPARE(probe({QStringLiteral("check"), QStringLiteral("F7")}), QStringLiteral("F7 FREE"));

    focus_.presses = 0;
    xdotool({QStringLiteral("key"), QStringLiteral("F7")});
    QTRY_COMPARE_WITH_TIMEOUT(focus_.presses, 1, eventWaitMs); // the focused program has it now
    // Checked only after the window has received the press. Right after xdotool a count of zero
    // could just mean that the press was still on its way.
    QCOMPARE(presses.size(), 0);
}

void HotkeyInterfaceTest::keyTakenByAnotherProgram() {
    KeyHolder holder(QStringLiteral("F6"));
    // The other program must have F6 before the GlobalHotkey is constructed, because the
    // constructor is what tries to take the key.
    QVERIFY(holder.holds());

    GlobalHotkey f6(117);
    QVERIFY(!f6.isHeld());
    QCOMPARE(f6.failure(),
             QStringLiteral("F6 is held by another program; it will not start the compiler."));
    // One refused key must not keep the program from holding another.
    GlobalHotkey f5(116);
    QVERIFY(f5.isHeld());

    // Ending the holder frees F6 for the next program, not for the one that was refused.
    holder.process().kill();
    holder.process().waitForFinished();
    // The server frees the key when it notices the closed connection, which can be a little after
    // the process has ended, hence the repeated probe.
    QTRY_COMPARE_WITH_TIMEOUT(probe({QStringLiteral("check"), QStringLiteral("F6")}),
                              QStringLiteral("F6 FREE"), eventWaitMs);
    QVERIFY(!f6.isHeld());
}

// Where the desktop gives no keys, the remedy is the desktop's own: bind the keys to the build
// commands there, and no word of another desktop's settings. The desktop is told by
// XDG_CURRENT_DESKTOP, or by a compositor's own variable where that is not set (sway 1.7).
void HotkeyInterfaceTest::remedyNamesTheDesktopInUse_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("desktop"); // the desktop's name in the remedy, or "another"
    QTest::addColumn<QString>("said");
    // The expected texts stop where the command begins, as it contains the path of the test
    // program; that part is checked separately for every row.
    const QString sway = "in sway's config (~/.config/sway/config): \"bindsym F5 exec ";
    const QString hyprland = "in hyprland.conf: \"bind = , F5, exec, ";
    const QString labwc = "<keybind key=\"F5\"><action name=\"Execute\"";
    QTest::newRow("sway") << QStringList{"XDG_CURRENT_DESKTOP=sway"} << "sway" << sway;
    QTest::newRow("sway 1.7: SWAYSOCK alone")
        << QStringList{"SWAYSOCK=/run/user/1000/sway-ipc.1000.1234.sock"} << "sway" << sway;
    // sway's own variable outweighs the desktop named in XDG_CURRENT_DESKTOP, and the remedy may
    // then not mention GNOME at all.
    QTest::newRow("sway nested in GNOME")
        << QStringList{"XDG_CURRENT_DESKTOP=GNOME", "SWAYSOCK=/tmp/sway-ipc.sock"} << "sway"
        << sway;
    QTest::newRow("Hyprland") << QStringList{"XDG_CURRENT_DESKTOP=Hyprland"} << "Hyprland"
                              << hyprland;
    QTest::newRow("Hyprland by its instance")
        << QStringList{"HYPRLAND_INSTANCE_SIGNATURE=4520b30d_1704300000_1234"} << "Hyprland"
        << hyprland;
    QTest::newRow("river") << QStringList{"XDG_CURRENT_DESKTOP=river"} << "river"
                           << "riverctl map normal None F5 spawn '";
    QTest::newRow("labwc") << QStringList{"XDG_CURRENT_DESKTOP=labwc:wlroots"} << "labwc" << labwc;
    QTest::newRow("labwc by its pid") << QStringList{"LABWC_PID=1234"} << "labwc" << labwc;
    QTest::newRow("Wayfire by its socket")
        << QStringList{"WAYFIRE_SOCKET=/tmp/wayfire-wayland-1-.socket"} << "wayfire"
        << "in wayfire.ini, section [command]: \"binding_run = KEY_F5\"";
    QTest::newRow("niri by its socket")
        << QStringList{"NIRI_SOCKET=/run/user/1000/niri.wayland-1.1234.sock"} << "niri"
        << "in niri's config.kdl, binds: F5 { spawn ";
    // XDG_CURRENT_DESKTOP is a list separated by colons; here the name that decides is the second
    // entry.
    QTest::newRow("GNOME") << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME"} << "GNOME"
                           << "in GNOME's Settings, Keyboard";
    QTest::newRow("Plasma") << QStringList{"XDG_CURRENT_DESKTOP=KDE"} << "System Settings"
                            << "in System Settings, Shortcuts, Add New, Command";
    QTest::newRow("another") << QStringList{"XDG_CURRENT_DESKTOP=Unheard"} << "another"
                             << "in the desktop's own key settings";
    // A variable that is set but empty counts as no sign of its compositor.
    QTest::newRow("an empty own variable") << QStringList{"SWAYSOCK="} << "another"
                                           << "in the desktop's own key settings";
}

void HotkeyInterfaceTest::remedyNamesTheDesktopInUse() {
    QFETCH(QStringList, environment);
    QFETCH(QString, desktop);
    QFETCH(QString, said);
    // Declared outside the block, so that the text outlives the scoped environment and is checked
    // after it.
    QString remedy;
    {
        // None of the test machine's own desktop, then the row's.
        const ScopedEnvironment session(QStringList{"XDG_CURRENT_DESKTOP", "SWAYSOCK",
                                                    "HYPRLAND_INSTANCE_SIGNATURE", "NIRI_SOCKET",
                                                    "WAYFIRE_SOCKET", "LABWC_PID"} +
                                        environment);
        remedy = keysThroughCommands();
    }
    QVERIFY2(remedy.contains(said), qPrintable(remedy));
    // The commands, by this program's path where PATH does not find it.
    QVERIFY2(remedy.contains(QCoreApplication::applicationFilePath() + " --debug"),
             qPrintable(remedy));
    // Each desktop's remedy and the word that marks it.
    const std::pair<const char*, const char*> marks[] = {
        {"sway", "sway"},       {"Hyprland", "hyprland"},
        {"river", "riverctl"},  {"labwc", "labwc"},
        {"wayfire", "wayfire"}, {"niri", "niri"},
        {"GNOME", "GNOME"},     {"System Settings", "System Settings"}};
    // The row's desktop must be spelled exactly as the first word of its pair, or its own mark
    // would be forbidden too. In a "sway" row the first pair is skipped and the other seven marks
    // must be absent in upper or lower case; "another" matches no pair, so all eight must be.
    for (const auto& [other, mark] : marks) {
        if (desktop != QLatin1String(other))
            QVERIFY2(!remedy.contains(QLatin1String(mark), Qt::CaseInsensitive),
                     qPrintable(remedy));
    }
}

QTEST_MAIN(HotkeyInterfaceTest)
#include "hotkey_interface_test.moc"
