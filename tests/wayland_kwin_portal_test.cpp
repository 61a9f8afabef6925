// The launcher as a native Wayland client on a real headless Wayland session (KWin and
// Plasma's desktop portal, support/with-kwin.sh: 5.27 on Debian 12, 6.3 in the Debian 13 root
// of scripts/test-trixie.sh): it binds F5, F6 and F7 through the portal,
// real key events from KWin's fake input (wayland_input) start the stand-in compiler with the
// right arguments, a held key starts it once, and the shortcuts are inactive once the
// launcher has ended; a key that the user moves in the desktop's settings is followed.

#include "launcher_fixture.h"
#include "wayland_input.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

constexpr auto sourcePath = launcher_fixture::Launcher::sourcePath;
// evdev key codes
const QString keyF5 = QStringLiteral("63");
const QString keyF6 = QStringLiteral("64");
const QString keyF7 = QStringLiteral("65");
const QString keyF9 = QStringLiteral("67");

const QStringList runArguments{QString::fromLatin1(sourcePath)};
const QStringList debugArguments{QStringLiteral("-d"), QString::fromLatin1(sourcePath)};
const QStringList exeArguments{QStringLiteral("-o"), QStringLiteral("c:\\bin.exe"),
                               QString::fromLatin1(sourcePath)};

const QString kglobalaccel = QStringLiteral("org.kde.kglobalaccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// The component under which KWin's global shortcut service keeps the launcher's shortcuts, by
// the name the desktop chose: Plasma 5.27 calls it "zandrell" (the session token), 6.3
// "token_zandrell", or the app id with "_" for "." once the portal knows it. Empty while
// there is none.
QString launcherComponent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<QList<QDBusObjectPath>> components = bus.call(QDBusMessage::createMethodCall(
        kglobalaccel, QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
        QStringLiteral("allComponents")));
    for (const QDBusObjectPath& path : components.value()) {
        const QDBusReply<QStringList> names = bus.call(QDBusMessage::createMethodCall(
            kglobalaccel, path.path(), componentInterface, QStringLiteral("shortcutNames")));
        const QStringList ours{"run", "debug", "exe"};
        if (std::all_of(ours.begin(), ours.end(),
                        [&](const QString& name) { return names.value().contains(name); }))
            return path.path();
    }
    return {};
}

QString componentName(const QString& path) {
    const QDBusReply<QVariant> name = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kglobalaccel, path,
                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"))
        << componentInterface << QStringLiteral("uniqueName"));
    return name.value().toString();
}

// Whether KWin's global shortcut service counts the launcher's shortcuts as live.
bool shortcutsActive() {
    const QString component = launcherComponent();
    if (component.isEmpty())
        return false;
    const QDBusReply<bool> reply =
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            kglobalaccel, component, componentInterface, QStringLiteral("isActive")));
    return reply.isValid() && reply.value();
}

QList<QStringList> sorted(QList<QStringList> calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

using launcher_fixture::Launcher;

// Ends the launcher as the session does, and waits for it.
bool stop(Launcher& launcher) {
    return launcher.endAsTheSessionDoes();
}

// What the launcher said on stderr, but for a line that only a slow answer brings (Plasma
// answers at once, a busy machine may not): that the desktop is asking the user.
QString told(Launcher& launcher) {
    QStringList lines = launcher.standardError().split(u'\n');
    lines.removeIf(
        [](const QString& line) { return line.contains("is asking for your permission"); });
    return lines.join(u'\n');
}

const QString boundKeys = QStringLiteral("zandrell: The desktop gave Zandrell F5 for \"Run\".\n"
                                         "zandrell: The desktop gave Zandrell F6 for \"Debug\".\n"
                                         "zandrell: The desktop gave Zandrell F7 for \"Exe\".\n");

} // namespace

class WaylandKwinPortalTest : public QObject {
    Q_OBJECT

private slots:
    void keysStartTheRightCommandLines();
    void aHeldKeyStartsOneCompiler();
    void aKeyTheUserMovesIsFollowed(); // Plasma keeps the user's choice for later runs
    // In a session of its own (wayland_kwin_app_id_test): Plasma keeps a key for the component
    // that had it first, so the keys would stay with the one of the runs above.
    void withItsDesktopEntryPlasmaKnowsTheProgramByItsId();
};

void WaylandKwinPortalTest::keysStartTheRightCommandLines() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                 qEnvironmentVariableIsEmpty("DISPLAY"),
             "not in a Wayland session of its own");
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.start());
    QTRY_COMPARE_WITH_TIMEOUT(told(launcher), boundKeys, launcher_fixture::patienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(shortcutsActive(), eventWaitMs);

    QVERIFY(waylandInput({keyF5, keyF6, keyF7}));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.compiler().callCount(), 3, launcher_fixture::patienceMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({runArguments, debugArguments, exeArguments}));

    // Ended, the launcher holds nothing: the desktop's shortcuts for it are off.
    QVERIFY(stop(launcher));
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 0);
    // The desktop hears of the end from the bus, a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(!shortcutsActive(), eventWaitMs);
    QCOMPARE(told(launcher), boundKeys);
}

void WaylandKwinPortalTest::aHeldKeyStartsOneCompiler() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.start());
    QTRY_COMPARE_WITH_TIMEOUT(told(launcher), boundKeys, launcher_fixture::patienceMs);

    // F5 held for a second and a half, then F6: once F6's compiler has started, every start
    // that F5 made has too.
    QVERIFY(waylandInput({"+" + keyF5, QStringLiteral("@1500"), "-" + keyF5, keyF6}));
    QTRY_VERIFY_WITH_TIMEOUT(launcher.calls().contains(debugArguments),
                             launcher_fixture::patienceMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({runArguments, debugArguments}));
    QVERIFY(stop(launcher));
}

// The user gives Exe another key in the desktop's shortcut settings, which set it through
// kglobalaccel as this does: the launcher says so, and the new key starts Exe, the old none.
void WaylandKwinPortalTest::aKeyTheUserMovesIsFollowed() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.start());
    QTRY_COMPARE_WITH_TIMEOUT(told(launcher), boundKeys, launcher_fixture::patienceMs);

    QTRY_VERIFY_WITH_TIMEOUT(!launcherComponent().isEmpty(), eventWaitMs);
    const QString component = componentName(launcherComponent());
    QVERIFY(!component.isEmpty());
    QDBusMessage change = QDBusMessage::createMethodCall(
        kglobalaccel, QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
        QStringLiteral("setForeignShortcut"));
    const int qtKeyF9 = 0x01000038;
    change << QStringList{component, "exe", component, "Exe"}
           << QVariant::fromValue(QList<int>{qtKeyF9});
    QCOMPARE(QDBusConnection::sessionBus().call(change).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(
        told(launcher), boundKeys + "zandrell: The desktop starts \"Exe\" with F9 instead of F7.\n",
        launcher_fixture::patienceMs);

    // F7, then F9, then F5: once Run has started, F7 has been and gone.
    QVERIFY(waylandInput({keyF7, keyF9, keyF5}));
    QTRY_VERIFY_WITH_TIMEOUT(launcher.calls().contains(runArguments), launcher_fixture::patienceMs);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QCOMPARE(sorted(launcher.calls()), sorted({exeArguments, runArguments}));
    QVERIFY(stop(launcher));
}

// Where the portal has the app registry (xdg-desktop-portal 1.19 and later, Plasma 6), a copy
// with its desktop entry is known by its app id: Plasma keeps its keys under that name.
void WaylandKwinPortalTest::withItsDesktopEntryPlasmaKnowsTheProgramByItsId() {
    if (QCoreApplication::arguments().size() < 2)
        QSKIP("run alone, in a session of its own (wayland_kwin_app_id_test)");
    const QDBusReply<QString> portal =
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    if (!portal.value().contains("org.freedesktop.host.portal.Registry"))
        QSKIP("this desktop portal has no app registry (before 1.19)");
    Launcher launcher(Launcher::WithStandIn{});
    QProcess install;
    install.start(QDir(launcher.folder()).filePath(QStringLiteral("zandrell")),
                  {QStringLiteral("--install-desktop-entry")});
    QVERIFY(install.waitForFinished(launcher_fixture::patienceMs) && install.exitCode() == 0);
    QVERIFY(launcher.start());
    QTRY_COMPARE_WITH_TIMEOUT(told(launcher), boundKeys, launcher_fixture::patienceMs);
    const auto active = [] {
        const QDBusReply<bool> reply =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                kglobalaccel, QStringLiteral("/component/io_github_zandrell_Zandrell"),
                componentInterface, QStringLiteral("isActive")));
        return reply.isValid() && reply.value();
    };
    QTRY_VERIFY_WITH_TIMEOUT(active(), eventWaitMs);
    QVERIFY(waylandInput({keyF6}));
    QTRY_COMPARE_WITH_TIMEOUT(launcher.calls(), QList<QStringList>{debugArguments},
                              launcher_fixture::patienceMs);
    QVERIFY(stop(launcher));
}

QTEST_GUILESS_MAIN(WaylandKwinPortalTest)
#include "wayland_kwin_portal_test.moc"
