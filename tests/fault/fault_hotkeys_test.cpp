// The launcher under a storm of key presses.
#include "launcher_fixture.h"
#include "process_probe.h"

#include <QTest>

#include <csignal>

using namespace launcher_fixture;

namespace {

const QString grabProbe = QStringLiteral(HOTKEY_GRAB_PROBE);
constexpr bool memoryIsSanitized = MEMORY_IS_SANITIZED;

// What another client finds when it tries to grab F5, F6 and F7.
QString grabF5ToF7() {
    return run(grabProbe, {"check", "F5", "F6", "F7"});
}
const QString allBusy = QStringLiteral("F5 BUSY\nF6 BUSY\nF7 BUSY");

void pressF5(int times) {
    QStringList keys{"key", "--delay", "4"};
    for (int i = 0; i < times; ++i)
        keys << QStringLiteral("F5");
    run(QStringLiteral("xdotool"), keys, 300000);
}

} // namespace

class FaultHotkeysTest : public QObject {
    Q_OBJECT

private slots:
    void thousandPressesLeaveNoTrace();
};

void FaultHotkeysTest::thousandPressesLeaveNoTrace() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY2(launcher.startAndWaitForWindow(), qPrintable(launcher.standardError()));
    const QString window = launcher.window();
    const auto starts = [&] { return int(launcher.compiler().callCount()); };
    QCOMPARE(grabF5ToF7(), allBusy);
    const qint64 pid = launcher.pid();

    // A first few starts, so that whatever the first start sets up once is counted before.
    constexpr int warmUp = 50;
    pressF5(warmUp);
    QVERIFY2(waitFor([&] { return starts() == warmUp; }, 60000),
             qPrintable(QStringLiteral("%1 of %2 starts").arg(starts()).arg(warmUp)));
    QTRY_VERIFY_WITH_TIMEOUT(fault::zombieChildren(pid).isEmpty(), eventWaitMs);
    const int descriptorsBefore = fault::openDescriptors(pid);
    const qint64 memoryBefore = fault::statusField(pid, "RssAnon");

    constexpr int presses = 1000;
    pressF5(presses);
    QVERIFY2(waitFor([&] { return starts() >= warmUp + presses; }, 120000),
             qPrintable(QStringLiteral("%1 of %2 starts").arg(starts()).arg(warmUp + presses)));
    QCOMPARE(starts(), warmUp + presses);
    QVERIFY2(waitFor([&] { return fault::zombieChildren(pid).isEmpty(); }, 30000),
             qPrintable(fault::zombieChildren(pid).join(u' ')));
    QCOMPARE(fault::openDescriptors(pid), descriptorsBefore);
    const qint64 memoryAfter = fault::statusField(pid, "RssAnon");
    qInfo("anonymous memory before %lld kB, after %lld kB", memoryBefore, memoryAfter);
    // Allocator caches may settle a little; a leak of a few hundred bytes per start would not.
    if (!memoryIsSanitized)
        QVERIFY2(memoryAfter - memoryBefore <= 256,
                 qPrintable(QStringLiteral("grew by %1 kB").arg(memoryAfter - memoryBefore)));

    // Still answering: Blitz2D, the button with the focus, takes a space bar press.
    run(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
    run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "space"});
    QVERIFY(!launcher.waitForWindow(QStringLiteral("Zandrell: Blitz2D")).isEmpty());
}

QTEST_GUILESS_MAIN(FaultHotkeysTest)
#include "fault_hotkeys_test.moc"
