// A setting changed in the window is in "bcc.cfg" after the X server ends under the running
// launcher: when a session ends by ending the display, no close request arrives.
#include "launcher_fixture.h"
#include "test_x_server.h"

#include <QDir>
#include <QTest>

using namespace launcher_fixture;

// Covers a display lost while the launcher runs and a display missing from the start. Both compare
// the settings file byte for byte afterwards.
class FaultDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void changeSurvivesDisplayKilled();
    void noDisplayIsNamed_data();
    void noDisplayIsNamed();
};

void FaultDisplayTest::changeSurvivesDisplayKilled() {
    // Declared before the launcher, so it is destroyed after it.
    TestXServer server;
    QVERIFY2(server.start({QStringLiteral("1280x1024x24")}), qPrintable(server.failure()));
    // Must come before systemEnvironment() is read below, which is how the launcher learns of this
    // server.
    qputenv("DISPLAY", server.display().toLocal8Bit());

    // Three compiler paths, the source path, then the number of the chosen compiler; 3 is
    // BlitzPlus, as the window title awaited below shows.
    const QByteArray before = "/opt/b2d/blitzcc\r\n/opt/b3d/blitzcc\r\n/opt/bplus/blitzcc\r\n"
                              "/home/me/game.bb\r\n3\r\n";
    Launcher launcher(before);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    launcher.process().setProcessEnvironment(environment);
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(QStringLiteral("Zandrell: BlitzPlus"));
    QVERIFY2(!window.isEmpty(), qPrintable(launcher.standardError()));

    // The window opens with the focus on Command1 (Blitz2D); the space bar clicks it.
    run(QStringLiteral("xdotool"), {"windowfocus", "--sync", window});
    run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "space"});
    // The new title proves that the click was handled. Ending the server earlier could lose the
    // key press, and the file would rightly still say 3.
    QVERIFY2(!launcher.waitForWindow(QStringLiteral("Zandrell: Blitz2D")).isEmpty(),
             "the click on Blitz2D did not reach the window");

    server.end();
    QVERIFY2(launcher.waitForExit(30000), "the launcher outlived its display");
    // Just the last line differs from before: 3 has become 1, the number for Blitz2D.
    QCOMPARE(launcher.settingsFile(), QByteArray("/opt/b2d/blitzcc\r\n/opt/b3d/blitzcc\r\n"
                                                 "/opt/bplus/blitzcc\r\n/home/me/game.bb\r\n"
                                                 "1\r\n"));
}

void FaultDisplayTest::noDisplayIsNamed_data() {
    // A display number with no server behind it.
    int unused = 917;
    // A local X server keeps its socket under this name, so a taken number is passed over: if X917
    // exists, 918 is tried next.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const QString dead = QStringLiteral(":%1").arg(unused);

    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("message");
    QTest::newRow("no server there") << true << dead
                                     << QStringLiteral("zandrell: No display could be opened: "
                                                       "DISPLAY is \"%1\".\n")
                                            .arg(dead);
    // DISPLAY is present but empty here, which the message must tell apart from a variable that is
    // not set.
    QTest::newRow("empty") << true << QString()
                           << "zandrell: No display could be opened: DISPLAY is \"\".\n";
    QTest::newRow("not set") << false << QString()
                             << "zandrell: No display could be opened: DISPLAY is not set.\n";
}

void FaultDisplayTest::noDisplayIsNamed() {
    QFETCH(bool, set);
    QFETCH(QString, display);
    QFETCH(QString, message);

    // The two empty lines are the Blitz3D and BlitzPlus paths, left unset.
    const QByteArray settings = "/opt/b2d/blitzcc\r\n\r\n\r\n/home/me/game.bb\r\n1\r\n";
    Launcher launcher(settings);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The toolkit's own choice of platform, as on a user's machine.
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (set)
        environment.insert(QStringLiteral("DISPLAY"), display);
    launcher.process().setProcessEnvironment(environment);
    // Taken before the start, so that the comparison at the end shows any file the failed start
    // created or removed, hidden ones included.
    const QStringList before = QDir(launcher.folder()).entryList(QDir::AllEntries | QDir::Hidden);

    QVERIFY(launcher.start());
    QVERIFY(launcher.waitForExit(30000));
    // Qt by default aborts when it cannot load a platform plugin; a normal exit with code 1 shows
    // that the launcher ended in its own way.
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 1);
    // The whole of standard error is compared, so an additional message from the toolkit would
    // fail the test as well.
    QCOMPARE(launcher.standardError(), message);
    QCOMPARE(launcher.settingsFile(), settings);
    QCOMPARE(QDir(launcher.folder()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// Without a GUI application object this process holds no connection to the display, and outlives
// the server it ends.
QTEST_GUILESS_MAIN(FaultDisplayTest)
#include "fault_display_test.moc"
