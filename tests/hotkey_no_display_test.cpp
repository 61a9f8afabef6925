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
    QTest::newRow("Wayland session")
        << QByteArray("wayland")
        << "This is a Wayland session, where no program can hold a key for the whole desktop: "
           "F5, F6 and F7 will not start the compiler. Run Zandrell in an X11 session to use "
           "them.";
}

void HotkeyNoDisplayTest::problemIsStatedPlainly() {
    QFETCH(QByteArray, sessionType);
    QFETCH(QString, problem);
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", sessionType);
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
