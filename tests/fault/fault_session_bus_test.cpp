// A session bus whose daemon is stopped (it takes connections and never answers): the
// launcher must start, and its tray button work, without waiting on it.
#include "launcher_fixture.h"

#include <QTest>

#include <csignal>

using namespace launcher_fixture;

class FaultSessionBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stoppedBusHoldsNothingUp();

private:
    QProcess daemon_;
    QString address_;
};

void FaultSessionBusTest::initTestCase() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    QVERIFY2(daemon_.waitForStarted(), "cannot start dbus-daemon");
    QVERIFY(waitFor([&] { return daemon_.canReadLine(); }));
    address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
    QVERIFY(address_.startsWith(QLatin1String("unix:")));
    QCOMPARE(::kill(pid_t(daemon_.processId()), SIGSTOP), 0);
}

void FaultSessionBusTest::cleanupTestCase() {
    ::kill(pid_t(daemon_.processId()), SIGCONT);
    daemon_.kill();
    daemon_.waitForFinished();
}

void FaultSessionBusTest::stoppedBusHoldsNothingUp() {
    Launcher launcher{Launcher::WithStandIn{}};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    launcher.process().setProcessEnvironment(environment);

    // Far less than the minutes the toolkit would wait on the bus.
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(QStringLiteral("Zandrell: Blitz3D"), 30000);
    QVERIFY2(!window.isEmpty(), "the window did not appear");

    pressTrayButton(window);
    const auto docked = [&] {
        const QStringList visible = run(QStringLiteral("xdotool"),
                                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(launcher.pid())})
                                        .split(u'\n', Qt::SkipEmptyParts);
        return visible.size() == 1 && geometryOf(visible.first()).size() == QSize(22, 22);
    };
    QVERIFY2(waitFor(docked, 30000), "the window did not go to the tray");

    // The compiler is handed the session bus the launcher was given.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F5")});
    QVERIFY(launcher.waitForCalls(1));
    QCOMPARE(launcher.compiler().calls().value(0).environment.value(
                 QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
             address_);
}

QTEST_GUILESS_MAIN(FaultSessionBusTest)
#include "fault_session_bus_test.moc"
