// GlobalHotkey on a real X server, in this process: what it holds, what it tells the user
// when it cannot, and that release() lets the key go while the program still runs.

#include "global_hotkey.h"
#include "global_hotkey_texts.h"
#include "hotkey_harness.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace hotkey_harness;

namespace {

class FocusWindow : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

} // namespace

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
    FocusWindow focus_;
};

void HotkeyInterfaceTest::initTestCase() {
    QCOMPARE(globalHotkeyProblem(), QString());
    QVERIFY(showMapped(focus_));
    const QString id = QString::number(focus_.winId());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), id, 20000);
}

void HotkeyInterfaceTest::keyNames_data() {
    QTest::addColumn<int>("vkey");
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
    QTRY_COMPARE_WITH_TIMEOUT(presses.size(), 2, 20000);
    QCOMPARE(focus_.presses, 0);
}

void HotkeyInterfaceTest::secondHoldInThisProgramIsRefused() {
    GlobalHotkey first(116);
    GlobalHotkey second(116);
    QVERIFY(first.isHeld());
    QVERIFY(!second.isHeld());
    QCOMPARE(second.failure(), QStringLiteral("F5 is held already by this program."));
    second.release();
    QCOMPARE(probe({QStringLiteral("check"), QStringLiteral("F5")}), QStringLiteral("F5 BUSY"));
}

void HotkeyInterfaceTest::releaseLetsOtherProgramsHaveTheKey() {
    GlobalHotkey f7(118);
    QSignalSpy presses(&f7, &GlobalHotkey::keyPressed);
    QCOMPARE(probe({QStringLiteral("check"), QStringLiteral("F7")}), QStringLiteral("F7 BUSY"));
    f7.release();
    f7.release(); // twice does no harm
    QVERIFY(!f7.isHeld());
    QCOMPARE(probe({QStringLiteral("check"), QStringLiteral("F7")}), QStringLiteral("F7 FREE"));

    focus_.presses = 0;
    xdotool({QStringLiteral("key"), QStringLiteral("F7")});
    QTRY_COMPARE_WITH_TIMEOUT(focus_.presses, 1, 20000); // the focused program has it now
    QCOMPARE(presses.size(), 0);
}

void HotkeyInterfaceTest::keyTakenByAnotherProgram() {
    KeyHolder holder(QStringLiteral("F6"));
    QVERIFY(holder.holds());

    GlobalHotkey f6(117);
    QVERIFY(!f6.isHeld());
    QCOMPARE(f6.failure(),
             QStringLiteral("F6 is held by another program; it will not start the compiler."));
    GlobalHotkey f5(116);
    QVERIFY(f5.isHeld());

    // Ending the holder frees F6 for the next program, not for the one that was refused.
    holder.process().kill();
    holder.process().waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(probe({QStringLiteral("check"), QStringLiteral("F6")}),
                              QStringLiteral("F6 FREE"), 20000);
    QVERIFY(!f6.isHeld());
}

// Where the desktop gives no keys, the remedy is the desktop's own: bind the keys to the build
// commands there, and no word of another desktop's settings.
void HotkeyInterfaceTest::remedyNamesTheDesktopInUse_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("said");
    QTest::newRow("sway") << "sway"
                          << "in sway's config (~/.config/sway/config): \"bindsym F5 exec ";
    QTest::newRow("Hyprland") << "Hyprland"
                              << "in hyprland.conf: \"bind = , F5, exec, ";
    QTest::newRow("river") << "river"
                           << "riverctl map normal None F5 spawn '";
    QTest::newRow("labwc") << "labwc:wlroots"
                           << "<keybind key=\"F5\"><action name=\"Execute\"";
    QTest::newRow("GNOME") << "ubuntu:GNOME"
                           << "in GNOME's Settings, Keyboard";
    QTest::newRow("Plasma") << "KDE"
                            << "in System Settings, Shortcuts, Add New, Command";
    QTest::newRow("another") << "Unheard"
                             << "in the desktop's own key settings";
}

void HotkeyInterfaceTest::remedyNamesTheDesktopInUse() {
    QFETCH(QString, desktop);
    QFETCH(QString, said);
    const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    const QString remedy = keysThroughCommands();
    qputenv("XDG_CURRENT_DESKTOP", before);
    QVERIFY2(remedy.contains(said), qPrintable(remedy));
    // The commands, by this program's path where PATH does not find it.
    QVERIFY2(remedy.contains(QCoreApplication::applicationFilePath() + " --debug"),
             qPrintable(remedy));
    for (const char* other : {"Plasma", "GNOME", "sway", "System Settings"}) {
        if (!desktop.contains(QLatin1String(other), Qt::CaseInsensitive) &&
            !(desktop == "KDE" && QLatin1String(other) == QLatin1String("System Settings")))
            QVERIFY2(!remedy.contains(QLatin1String(other)), qPrintable(remedy));
    }
}

QTEST_MAIN(HotkeyInterfaceTest)
#include "hotkey_interface_test.moc"
