// The launcher on the second screen of a display with two (DISPLAY=":N.1"): its keys work
// whichever screen has the focus, and a key another program holds on its screen is named.
// The test runs its own X server with two screens.

#include "hotkey_harness.h"
#include "test_x_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace hotkey_harness;

// Starts an X server of its own and points this process's environment at its second screen, which
// the programs started later inherit. Keys sent through xdotool then have to reach the launcher,
// and the cases compare the compiler calls and the error output that result. focusWindowOn()
// changes DISPLAY for its own window alone, so the focus can be on either screen while everything
// else stays on the second.
class HotkeyScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keysWorkFromEitherScreen_data();
    void keysWorkFromEitherScreen();
    void keyHeldOnTheLaunchersScreenIsNamed();

private:
    // Screens count from 0: with the display ":7", number 1 gives ":7.1", the second screen.
    QString screen(int number) const {
        return QStringLiteral("%1.%2").arg(server_.display()).arg(number);
    }
    // A window of another program on the screen, with the keyboard focus.
    QString focusWindowOn(int number);

    QTemporaryDir runtime_;
    TestXServer server_;
    // Owned here through plain pointers; cleanupTestCase() ends and deletes them while the server
    // is still there.
    QList<QProcess*> windows_;
};

void HotkeyScreensTest::initTestCase() {
    QVERIFY2(server_.start({QStringLiteral("640x480x24"), QStringLiteral("640x480x24")}),
             qPrintable(server_.failure()));
    // The launcher, xdotool and the probe all run on the second screen.
    qputenv("DISPLAY", screen(1).toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    QVERIFY(runtime_.isValid());
    // For the owner alone, as the XDG rules require of a runtime directory.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
}

void HotkeyScreensTest::cleanupTestCase() {
    for (QProcess* window : windows_) {
        window->kill();
        window->waitForFinished();
        delete window;
    }
}

// Returns the window's id, or an empty string when no window appeared, which the caller has to
// check.
QString HotkeyScreensTest::focusWindowOn(int number) {
    const QString name = QStringLiteral("zandrell-focus-%1").arg(number);
    auto* window = new QProcess;
    // Listed before it starts, so that cleanup reaches it however this method goes on.
    windows_ << window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), screen(number));
    window->setProcessEnvironment(environment);
    window->start(QStringLiteral("xmessage"), {QStringLiteral("-name"), name, name});
    QString id;
    waitFor([&] {
        id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--classname"), name})
                 .section(u'\n', 0, 0);
        return !id.isEmpty();
    });
    // windowfocus sets the focus directly and, unlike windowactivate, needs no window manager.
    if (!id.isEmpty())
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    return id;
}

void HotkeyScreensTest::keysWorkFromEitherScreen_data() {
    QTest::addColumn<int>("focusScreen");
    QTest::newRow("focus on the launcher's screen") << 1;
    QTest::newRow("focus on the other screen") << 0;
}

void HotkeyScreensTest::keysWorkFromEitherScreen() {
    QFETCH(int, focusScreen);
    Launcher launcher;
    QVERIFY(launcher.start());
    // Opened after the launcher, so that the launcher's own window cannot take the focus from it
    // afterwards.
    const QString focus = focusWindowOn(focusScreen);
    QVERIFY(!focus.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), focus, eventWaitMs);

    xdotool({QStringLiteral("key"), QStringLiteral("F5"), QStringLiteral("F6")});
    QVERIFY2(launcher.waitForCalls(2), qPrintable(launcher.standardError()));
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(launcher.calls(), (QList<QStringList>{runArguments(), debugArguments()}));
    QCOMPARE(launcher.standardError(), QString());
}

void HotkeyScreensTest::keyHeldOnTheLaunchersScreenIsNamed() {
    // The holder inherits DISPLAY and so takes F6 on the second screen, the one the message calls
    // screen 1. It must hold the key before the launcher starts and tries to take it.
    KeyHolder holder(QStringLiteral("F6"));
    QVERIFY(holder.holds());

    Launcher launcher;
    QVERIFY(launcher.start());
    // The line break shows that the whole message has arrived before it is compared.
    QTRY_VERIFY_WITH_TIMEOUT(launcher.standardError().contains(u'\n'), eventWaitMs);
    QCOMPARE(launcher.standardError(),
             QStringLiteral("zandrell: F6 is held by another program on screen 1 of this "
                            "display; there it will not start the compiler.\n"));
}

// Without a GUI application the test needs no display at its start, when its server is not yet
// running.
QTEST_GUILESS_MAIN(HotkeyScreensTest)
#include "hotkey_screens_test.moc"
