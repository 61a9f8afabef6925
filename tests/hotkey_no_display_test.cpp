// GlobalHotkey where no key can be held: on Qt's offscreen platform (no X connection) and in a
// Wayland session, without a desktop portal. The program keeps running and says why.

#include "global_hotkey.h"

#include <QSignalSpy>
#include <QTest>

class HotkeyNoDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void problemIsStatedPlainly_data();
    void problemIsStatedPlainly();
};

void HotkeyNoDisplayTest::problemIsStatedPlainly_data() {
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no X display") << QByteArray("x11")
                                  << "Global hotkeys need an X11 display, and the Qt platform "
                                     "\"offscreen\" has none: F5, F6 and F7 will not start the "
                                     "compiler.";
    // sway's own remedy, as its portal gives no keys: bindings to the build commands.
    QTest::newRow("Wayland session: sway")
        << QByteArray("wayland")
        << QStringLiteral("This is a Wayland session whose desktop gives no program a key for "
                          "the whole desktop: F5, F6 and F7 will not start the compiler by "
                          "themselves. Bind F5, F6 and F7 to the commands \"%1 --run\", \"%1 "
                          "--debug\" and \"%1 --exe\" in sway's config (~/.config/sway/config): "
                          "\"bindsym F5 exec %1 --run\", and F6 and F7 the same way; then "
                          "\"swaymsg reload\": each builds in this launcher, as the key would.")
               .arg(QCoreApplication::applicationFilePath());
}

void HotkeyNoDisplayTest::problemIsStatedPlainly() {
    QFETCH(QByteArray, sessionType);
    QFETCH(QString, problem);
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", sessionType);
    qputenv("XDG_CURRENT_DESKTOP", "sway");
    // No session bus, so no desktop portal to hold keys either.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");

    QCOMPARE(globalHotkeyProblem(), problem);
    GlobalHotkey f5(116);
    QVERIFY(!f5.isHeld());
    QCOMPARE(f5.failure(), problem);
    f5.release();
    QVERIFY(!f5.isHeld());
}

QTEST_MAIN(HotkeyNoDisplayTest)
#include "hotkey_no_display_test.moc"
