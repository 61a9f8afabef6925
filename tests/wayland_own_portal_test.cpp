// GlobalHotkey through the desktop portal, against a portal of the tests' own (own_portal) on
// a private session bus: the answers that a real desktop cannot be made to give on demand
// (only the standard BindShortcuts list honoured, a list with a key left out, a key the user
// moved, a cancelled or failed request, a portal without global shortcuts). The portal answers
// each request before its call returns, as a fast desktop may. The real desktop's path (KWin
// and Plasma's portal) is wayland_kwin_portal_test.

#include "global_hotkey.h"
#include "launcher_fixture.h"
#include "lifecycle.h"
#include "main_window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int vkF5 = 116;
constexpr int vkF6 = 117;
constexpr int vkF7 = 118;
const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");

// The three keys as the launcher asks for them.
struct Keys {
    GlobalHotkey run{vkF5, QStringLiteral("run"), QStringLiteral("Run")};
    GlobalHotkey debug{vkF6, QStringLiteral("debug"), QStringLiteral("Debug")};
    GlobalHotkey exe{vkF7, QStringLiteral("exe"), QStringLiteral("Exe")};

    QList<GlobalHotkey*> all() { return {&run, &debug, &exe}; }

    // Every key has its answer: held, or a failure to tell.
    bool answered() {
        for (GlobalHotkey* key : all())
            if (!key->isHeld() && key->failure().isEmpty())
                return false;
        return true;
    }

    // "run=F5 debug=F6 exe=F7" for the held keys, the failure for the others.
    QStringList states() {
        QStringList result;
        for (GlobalHotkey* key : all())
            result << (key->isHeld() ? key->name() + u'=' + key->desktopTrigger()
                                     : key->name() + QStringLiteral(": ") + key->failure());
        return result;
    }
};

class OwnPortal {
public:
    explicit OwnPortal(const QString& mode) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(OWN_PORTAL), {mode});
    }
    ~OwnPortal() {
        process_.kill();
        process_.waitForFinished();
    }

    bool isUp() const {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(portalName);
    }

    QStringList calls() const {
        const QDBusReply<QStringList> reply = control(QStringLiteral("Calls"));
        return reply.value();
    }

    QDBusMessage control(const QString& method, const QString& argument = QString()) const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(portalName, QStringLiteral("/control"),
                                           QStringLiteral("org.zandrell.OwnPortal"), method);
        if (!argument.isNull())
            call << argument;
        return QDBusConnection::sessionBus().call(call);
    }

private:
    QProcess process_;
};

// The portal stands in for Plasma's, in a session that says it is KDE's.
const QString whereToSet = QStringLiteral("in System Settings, Shortcuts, under \"zandrell\"");

QString notBound(const QString& key, const QString& description) {
    return QStringLiteral("The desktop did not give Zandrell %1 (%2), so it will not start the "
                          "compiler. A key for \"%2\" can be set %3.")
        .arg(key, description, whereToSet);
}

} // namespace

class WaylandOwnPortalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void desktopsAnswerDifferently_data();
    void desktopsAnswerDifferently();
    void refusalsAreToldForEveryKey_data();
    void refusalsAreToldForEveryKey();
    void newerPortalsKnowTheProgramByItsAppId_data();
    void newerPortalsKnowTheProgramByItsAppId();
    void theUserIsToldWhileTheDesktopAsks();
    void aHeldKeyStartsOneAction();
    void theUsersNewKeysAreFollowed();
    void aSessionEndedByTheDesktopIsTold();
    void theSessionClosesWithTheLastKey();
    void theLauncherTellsEachMissingKeyOnce();

private:
    QProcess bus_;
};

// A session bus of the test's own: the portal's name on it is the test's portal.
void WaylandOwnPortalTest::initTestCase() {
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
    QVERIFY2(bus_.waitForStarted(), "dbus-daemon did not start");
    QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), eventWaitMs);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
    qputenv("XDG_SESSION_TYPE", "wayland");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void WaylandOwnPortalTest::cleanupTestCase() {
    bus_.kill();
    bus_.waitForFinished();
}

void WaylandOwnPortalTest::desktopsAnswerDifferently_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("bindCall"); // what BindShortcuts was given, after the session

    const QString asked = QStringLiteral("shortcuts=run:F5,debug:F6,exe:F7");
    QTest::newRow("own portal as Plasma 5.27: only CreateSession's list, the session as a string")
        << "plasma" << QStringList{"run=F5", "debug=F6", "exe=F7"} << asked;
    QTest::newRow("own portal: only the standard BindShortcuts list")
        << "standard" << QStringList{"run=F5", "debug=F6", "exe=F7"} << asked;
    QTest::newRow("own portal: partial list, Debug left out")
        << "leave-out:debug" << QStringList{"run=F5", "debug: " + notBound("F6", "Debug"), "exe=F7"}
        << asked;
    QTest::newRow("own portal: Exe given F9")
        << "trigger:exe=F9" << QStringList{"run=F5", "debug=F6", "exe=F9"} << asked;
}

void WaylandOwnPortalTest::desktopsAnswerDifferently() {
    QFETCH(QString, mode);
    QFETCH(QStringList, states);
    QFETCH(QString, bindCall);

    OwnPortal portal(mode);
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    QCOMPARE(globalHotkeyProblem(), QString());
    Keys keys;
    QTRY_VERIFY_WITH_TIMEOUT(keys.answered(), eventWaitMs);
    QCOMPARE(keys.states(), states);

    const QStringList calls = portal.calls();
    QCOMPARE(calls.size(), 2);
    // The list goes both ways, with a fixed session token.
    QCOMPARE(calls[0],
             "CreateSession session_handle_token=zandrell shortcuts=run:F5,debug:F6,exe:F7");
    QVERIFY2(calls[1].startsWith("BindShortcuts /org/freedesktop/portal/desktop/session/"),
             qPrintable(calls[1]));
    QVERIFY2(calls[1].endsWith("/zandrell " + bindCall), qPrintable(calls[1]));

    // The keys the desktop bound start their action, by the desktop's name for them.
    QSignalSpy run(&keys.run, &GlobalHotkey::keyPressed);
    QSignalSpy exe(&keys.exe, &GlobalHotkey::keyPressed);
    portal.control(QStringLiteral("Activate"), QStringLiteral("exe"));
    portal.control(QStringLiteral("Deactivate"), QStringLiteral("exe"));
    portal.control(QStringLiteral("Activate"), QStringLiteral("run"));
    QTRY_COMPARE_WITH_TIMEOUT(run.size(), 1, eventWaitMs);
    QCOMPARE(exe.size(), 1);
}

void WaylandOwnPortalTest::refusalsAreToldForEveryKey_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("calls");

    const QString cancelled =
        QStringLiteral(
            "The desktop's request for Zandrell's shortcuts was cancelled: F5, F6 and F7 will not "
            "start the compiler. Start Zandrell again to be asked again, or set the keys %1.")
            .arg(whereToSet);
    const QString failed =
        QStringLiteral("The desktop could not give Zandrell its shortcuts (answer 2): F5, F6 and "
                       "F7 will not start the compiler by themselves. Bind F5, F6 and F7 to the "
                       "commands \"%1 --run\", \"%1 --debug\" and \"%1 --exe\" in System "
                       "Settings, Shortcuts, Add New, Command or Script: each builds in this "
                       "launcher, as the key would.")
            .arg(QCoreApplication::applicationFilePath());
    QTest::newRow("own portal: session cancelled (1)") << "cancel-create" << cancelled << 1;
    QTest::newRow("own portal: session failed (2)") << "fail-create" << failed << 1;
    QTest::newRow("own portal: binding cancelled (1)") << "cancel-bind" << cancelled << 3;
    QTest::newRow("own portal: binding failed (2)") << "fail-bind" << failed << 3;
    QTest::newRow("own portal: no global shortcuts")
        << "no-shortcuts"
        << QStringLiteral("This is a Wayland session whose desktop gives no program a key for "
                          "the whole desktop: F5, F6 and F7 will not start the compiler by "
                          "themselves. Bind F5, F6 and F7 to the commands \"%1 --run\", \"%1 "
                          "--debug\" and \"%1 --exe\" in System Settings, Shortcuts, Add New, "
                          "Command or Script: each builds in this launcher, as the key would.")
               .arg(QCoreApplication::applicationFilePath())
        << 0;
}

void WaylandOwnPortalTest::refusalsAreToldForEveryKey() {
    QFETCH(QString, mode);
    QFETCH(QString, failure);
    QFETCH(int, calls);

    OwnPortal portal(mode);
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    Keys keys;
    QSignalSpy told(&keys.debug, &GlobalHotkey::stateChanged);
    QTRY_VERIFY_WITH_TIMEOUT(keys.answered(), eventWaitMs);
    QCOMPARE(keys.states(),
             QStringList({"run: " + failure, "debug: " + failure, "exe: " + failure}));
    QCOMPARE(told.size(), 1);
    // A failed binding closes the session it had: nothing is left behind at the desktop.
    QCOMPARE(portal.calls().size(), calls);
    if (calls == 3)
        QVERIFY2(portal.calls().last().startsWith("Close "), qPrintable(portal.calls().last()));
}

void WaylandOwnPortalTest::newerPortalsKnowTheProgramByItsAppId_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("own portal as GNOME 48: answer 2 with the keys bound, \"Press F5\"")
        << "gnome48" << QStringList{"run=F5", "debug=F6", "exe=F7"};
    const QString unknown = QStringLiteral(
        "The desktop gave Zandrell no keys, as it did not know the program (it said: Could "
        "not register app ID: App info not found for 'io.github.zandrell.Zandrell'), "
        "and F5, F6 and F7 will not start the compiler. Desktops such as GNOME give keys only "
        "to a program with a desktop entry, io.github.zandrell.Zandrell.desktop: install "
        "Zandrell, or run \"zandrell --install-desktop-entry\" once to give this copy one.");
    QTest::newRow("own portal as GNOME 48 without the program's desktop entry")
        << "gnome48-no-entry"
        << QStringList{"run: " + unknown, "debug: " + unknown, "exe: " + unknown};
}

// The app id goes to the portal's Registry before anything else; the keys that the answer
// carries are held whatever its code, by the key the desktop's description names.
void WaylandOwnPortalTest::newerPortalsKnowTheProgramByItsAppId() {
    QFETCH(QString, mode);
    QFETCH(QStringList, states);

    OwnPortal portal(mode);
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    Keys keys;
    QTRY_VERIFY_WITH_TIMEOUT(keys.answered(), eventWaitMs);
    QCOMPARE(keys.states(), states);
    const QStringList calls = portal.calls();
    QVERIFY2(calls.size() >= 3, qPrintable(calls.join(u'\n')));
    QCOMPARE(calls[0], QStringLiteral("Register io.github.zandrell.Zandrell"));
    QVERIFY2(calls[1].startsWith("CreateSession "), qPrintable(calls[1]));
    QVERIFY2(calls[2].startsWith("BindShortcuts "), qPrintable(calls[2]));
    if (!keys.run.isHeld())
        return;
    QSignalSpy run(&keys.run, &GlobalHotkey::keyPressed);
    portal.control(QStringLiteral("Activate"), QStringLiteral("run"));
    QTRY_COMPARE_WITH_TIMEOUT(run.size(), 1, eventWaitMs);
}

// While the desktop asks its user (GNOME's dialog), each key says so; the answer then holds
// them.
void WaylandOwnPortalTest::theUserIsToldWhileTheDesktopAsks() {
    OwnPortal portal(QStringLiteral("ask"));
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    Keys keys;
    const QString asking = QStringLiteral("The desktop is asking for your permission to give "
                                          "Zandrell F5, F6 and F7: they start the compiler "
                                          "once you allow it.");
    QTRY_COMPARE_WITH_TIMEOUT(keys.states(),
                              QStringList({"run: " + asking, "debug: " + asking, "exe: " + asking}),
                              eventWaitMs);
    portal.control(QStringLiteral("Answer"));
    QTRY_COMPARE_WITH_TIMEOUT(keys.states(), QStringList({"run=F5", "debug=F6", "exe=F7"}),
                              eventWaitMs);
}

// The desktop may send Activated again while the key is held; only a new press counts.
void WaylandOwnPortalTest::aHeldKeyStartsOneAction() {
    OwnPortal portal(QStringLiteral("plasma"));
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    Keys keys;
    QTRY_VERIFY_WITH_TIMEOUT(keys.answered(), eventWaitMs);
    QSignalSpy run(&keys.run, &GlobalHotkey::keyPressed);
    QSignalSpy debug(&keys.debug, &GlobalHotkey::keyPressed);

    portal.control(QStringLiteral("Deactivate"), QStringLiteral("run"));
    for (int repeat = 0; repeat < 3; ++repeat)
        portal.control(QStringLiteral("Activate"), QStringLiteral("run"));
    // Signals come in order: once Debug is seen, every Run before it has been handled.
    portal.control(QStringLiteral("Activate"), QStringLiteral("debug"));
    QTRY_COMPARE_WITH_TIMEOUT(debug.size(), 1, eventWaitMs);
    QCOMPARE(run.size(), 1);

    portal.control(QStringLiteral("Deactivate"), QStringLiteral("run"));
    portal.control(QStringLiteral("Activate"), QStringLiteral("run"));
    QTRY_COMPARE_WITH_TIMEOUT(run.size(), 2, eventWaitMs);
}

void WaylandOwnPortalTest::theUsersNewKeysAreFollowed() {
    OwnPortal portal(QStringLiteral("standard"));
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    Keys keys;
    QTRY_VERIFY_WITH_TIMEOUT(keys.answered(), eventWaitMs);
    QCOMPARE(keys.states(), QStringList({"run=F5", "debug=F6", "exe=F7"}));

    // The user moves Run to F9 and takes Exe's key away.
    portal.control(QStringLiteral("ChangeShortcuts"), QStringLiteral("run=F9,debug=F6,exe="));
    QTRY_COMPARE_WITH_TIMEOUT(keys.states(),
                              QStringList({"run=F9", "debug=F6", "exe: " + notBound("F7", "Exe")}),
                              eventWaitMs);
    // Given back later, Exe is held again.
    portal.control(QStringLiteral("ChangeShortcuts"), QStringLiteral("run=F9,debug=F6,exe=F8"));
    QTRY_COMPARE_WITH_TIMEOUT(keys.states(), QStringList({"run=F9", "debug=F6", "exe=F8"}),
                              eventWaitMs);
}

void WaylandOwnPortalTest::aSessionEndedByTheDesktopIsTold() {
    OwnPortal portal(QStringLiteral("standard"));
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    Keys keys;
    QTRY_VERIFY_WITH_TIMEOUT(keys.answered(), eventWaitMs);
    QVERIFY(keys.run.isHeld());

    portal.control(QStringLiteral("CloseSession"));
    const QString ended = QStringLiteral("The desktop ended Zandrell's shortcuts: F5, F6 and F7 "
                                         "will not start the compiler until Zandrell is started "
                                         "again.");
    QTRY_COMPARE_WITH_TIMEOUT(keys.states(),
                              QStringList({"run: " + ended, "debug: " + ended, "exe: " + ended}),
                              eventWaitMs);
}

// Released one by one, as the shutdown does: the session closes once, after the last key.
void WaylandOwnPortalTest::theSessionClosesWithTheLastKey() {
    OwnPortal portal(QStringLiteral("plasma"));
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    auto keys = std::make_unique<Keys>();
    QTRY_VERIFY_WITH_TIMEOUT(keys->answered(), eventWaitMs);
    QSignalSpy run(&keys->run, &GlobalHotkey::keyPressed);

    keys->run.release();
    QVERIFY(!keys->run.isHeld());
    keys->debug.release();
    QCOMPARE(portal.calls().size(), 2); // still open for Exe
    QSignalSpy exe(&keys->exe, &GlobalHotkey::keyPressed);
    portal.control(QStringLiteral("Activate"), QStringLiteral("run"));
    portal.control(QStringLiteral("Activate"), QStringLiteral("exe"));
    QTRY_COMPARE_WITH_TIMEOUT(exe.size(), 1, eventWaitMs);
    QCOMPARE(run.size(), 0); // released: its activations start nothing

    keys->exe.release();
    const QStringList calls = portal.calls();
    QCOMPARE(calls.size(), 3);
    QVERIFY2(calls[2].startsWith("Close /org/freedesktop/portal/desktop/session/") &&
                 calls[2].endsWith("/zandrell"),
             qPrintable(calls[2]));
    keys->exe.release(); // twice is harmless
    keys.reset();
    QCOMPARE(portal.calls().size(), 3);
}

// The launcher's window says which key the desktop left out, in a notice, once a run: a key
// taken away later gets a notice of its own, and nothing is said twice.
void WaylandOwnPortalTest::theLauncherTellsEachMissingKeyOnce() {
    OwnPortal portal(QStringLiteral("leave-out:debug"));
    QTRY_VERIFY_WITH_TIMEOUT(portal.isUp(), eventWaitMs);
    QTemporaryDir dir;
    QVERIFY(launcher_fixture::writeFile(dir.filePath("bcc.cfg"), "\r\n\r\n\r\nmain.bb\r\n2\r\n"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    MainWindow window(lifecycle);
    window.show();
    const auto notices = [&] {
        QStringList texts;
        for (const QMessageBox* box :
             window.findChildren<QMessageBox*>(QStringLiteral("hotkeyNotice")))
            texts << box->text();
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(notices(), QStringList{notBound("F6", "Debug")}, eventWaitMs);

    // Exe taken away, Debug still missing: one more notice, for Exe alone.
    portal.control(QStringLiteral("ChangeShortcuts"), QStringLiteral("run=F5,exe="));
    QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 2, eventWaitMs);
    QCOMPARE(notices(), QStringList({notBound("F6", "Debug"), notBound("F7", "Exe")}));
    // Given back and taken again: said already this run. Once Run's move is seen, so is this.
    portal.control(QStringLiteral("ChangeShortcuts"), QStringLiteral("run=F5,exe=F7"));
    portal.control(QStringLiteral("ChangeShortcuts"), QStringLiteral("run=F9,exe="));
    const auto runTrigger = [&] {
        for (const GlobalHotkey* key : window.findChildren<GlobalHotkey*>())
            if (key->name() == QLatin1String("run"))
                return key->desktopTrigger();
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(runTrigger(), QStringLiteral("F9"), eventWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(notices().size(), 2);
}

QTEST_MAIN(WaylandOwnPortalTest)
#include "wayland_own_portal_test.moc"
