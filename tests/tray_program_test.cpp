// The notification-area icon of the real launcher, docked in a real XEmbed tray (trayer).
#include "launcher_fixture.h"

#include <QRect>
#include <QTest>

using namespace launcher_fixture;

namespace {

const QByteArray fixture = "/opt/b2d/blitzcc\r\n/opt/b3d/blitzcc\r\n\r\n/home/me/game.bb\r\n1\r\n";
const QString caption = QStringLiteral("Zandrell: Blitz2D");

// The launcher's visible windows, in the order the server lists them.
QStringList visibleWindows(Launcher& launcher) {
    return run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(launcher.pid())})
        .split(u'\n', Qt::SkipEmptyParts);
}

// The launcher's icons docked in the tray: its visible windows of the tray's icon size.
QStringList trayIcons(Launcher& launcher) {
    QStringList icons;
    for (const QString& id : visibleWindows(launcher)) {
        if (geometryOf(id).size() == QSize(22, 22))
            icons << id;
    }
    return icons;
}

bool isShown(Launcher& launcher) {
    return !run("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                            QString::number(launcher.pid()), "--name", exactName(caption)})
                .isEmpty();
}

void clickIcon(const QString& icon, const QString& button, int repeat = 1) {
    const QRect rect = geometryOf(icon);
    // A synchronous move waits for motion, which never comes when the pointer is there
    // already: start from elsewhere.
    run("xdotool", {"mousemove", "0", "0"});
    run("xdotool", {"mousemove", "--sync", QString::number(rect.center().x()),
                    QString::number(rect.center().y())});
    run("xdotool", {"click", "--repeat", QString::number(repeat), "--delay", "80", button});
}

// The visible pop-up menu of the launcher: a window that is neither the icon nor the main
// window.
QString openMenu(Launcher& launcher, const QStringList& known) {
    QString menu;
    waitFor([&] {
        for (const QString& id : visibleWindows(launcher)) {
            if (!known.contains(id) && !trayIcons(launcher).contains(id)) {
                menu = id;
                return true;
            }
        }
        return false;
    });
    return menu;
}

// Starts the launcher and sends its window to the tray.
bool startDocked(Launcher& launcher, QString& window, QString& icon) {
    if (!launcher.start())
        return false;
    window = launcher.waitForWindow(caption);
    if (window.isEmpty())
        return false;
    // Set-up for the cases that start from the tray (docksOneIconAndDoubleClickRestores tests
    // the button itself): on a busy machine a click that comes while the window manager is
    // still placing the new window can miss, and is given again while the window stays.
    const auto docked = [&] { return trayIcons(launcher).size() == 1 && !isShown(launcher); };
    for (int press = 0; press < 3 && !docked(); ++press) {
        pressTrayButton(window);
        waitFor(docked, 15000);
    }
    if (!docked())
        return false;
    icon = trayIcons(launcher).first();
    return true;
}

} // namespace

class TrayProgramTest : public QObject {
    Q_OBJECT

private slots:
    void docksOneIconAndDoubleClickRestores();
    void popupMenuOpensAtPointerAndRestores();
    void unloadSavesOnceAndRemovesIcon();
    void restoreBringsBackAMinimisedWindow();
};

void TrayProgramTest::docksOneIconAndDoubleClickRestores() {
    Launcher launcher(fixture);
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(caption);
    QVERIFY(!window.isEmpty());
    QVERIFY(trayIcons(launcher).isEmpty());

    pressTrayButton(window);
    QTRY_VERIFY_WITH_TIMEOUT(trayIcons(launcher).size() == 1 && !isShown(launcher), eventWaitMs);
    // Where the window was when it went: a hidden window keeps its place on the screen.
    const QRect placed = geometryOf(window);
    const QString icon = trayIcons(launcher).first();
    QCOMPARE(geometryOf(icon).size(), QSize(22, 22));

    // A single left click and pointer movement leave the window where it is: in the tray.
    // The launcher has handled the click once it answers the right click after it.
    clickIcon(icon, "1");
    run("xdotool", {"click", "3"}); // the pointer is still on the icon
    const QString menu = openMenu(launcher, {window, icon});
    QVERIFY(!menu.isEmpty());
    QVERIFY(!isShown(launcher));
    run("xdotool", {"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(launcher).contains(menu), eventWaitMs);
    QVERIFY(!isShown(launcher));

    clickIcon(icon, "1", 2);
    QTRY_VERIFY_WITH_TIMEOUT(isShown(launcher), eventWaitMs);
    QCOMPARE(geometryOf(window).topLeft(), placed.topLeft());
    QCOMPARE(trayIcons(launcher), QStringList{icon});

    // Sent away again: still one icon.
    pressTrayButton(window);
    QTRY_VERIFY_WITH_TIMEOUT(!isShown(launcher), eventWaitMs);
    QCOMPARE(trayIcons(launcher).size(), 1);
}

void TrayProgramTest::popupMenuOpensAtPointerAndRestores() {
    Launcher launcher(fixture);
    QString window, icon;
    QVERIFY(startDocked(launcher, window, icon));

    clickIcon(icon, "3");
    const QString menu = openMenu(launcher, {window, icon});
    QVERIFY(!menu.isEmpty());
    // The menu opens at the pointer (moved on screen where it would not fit).
    const QRect iconRect = geometryOf(icon);
    const QRect menuRect = geometryOf(menu);
    QVERIFY2(menuRect.adjusted(-2, -2, 2, 2).contains(iconRect.center()) ||
                 qAbs(menuRect.right() - iconRect.center().x()) <= 2 ||
                 qAbs(menuRect.left() - iconRect.center().x()) <= 2,
             qPrintable(QStringLiteral("menu at %1,%2 %3x%4, pointer at %5,%6")
                            .arg(menuRect.x())
                            .arg(menuRect.y())
                            .arg(menuRect.width())
                            .arg(menuRect.height())
                            .arg(iconRect.center().x())
                            .arg(iconRect.center().y())));

    run("xdotool", {"key", "r"});
    QTRY_VERIFY_WITH_TIMEOUT(isShown(launcher), eventWaitMs);
    QCOMPARE(trayIcons(launcher), QStringList{icon});
}

void TrayProgramTest::unloadSavesOnceAndRemovesIcon() {
    Launcher launcher(fixture);
    WriteCounter writes(launcher.folder(), "bcc.cfg");
    QString window, icon;
    QVERIFY(startDocked(launcher, window, icon));

    clickIcon(icon, "3");
    QVERIFY(!openMenu(launcher, {window, icon}).isEmpty());
    run("xdotool", {"key", "n"});
    QVERIFY(launcher.waitForExit());
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(launcher.settingsFile(), fixture);
    // Nothing of the launcher is left in the tray.
    QVERIFY(!run("xwininfo", {"-root", "-tree"}).contains("\"zandrell\""));
}

// Window managers that draw a minimise button despite the hints let the user minimise the
// window; the icon's double-click and Restore must each bring it back to the front.
void TrayProgramTest::restoreBringsBackAMinimisedWindow() {
    Launcher launcher(fixture);
    QString window, icon;
    QVERIFY(startDocked(launcher, window, icon));
    clickIcon(icon, "1", 2);
    QTRY_VERIFY_WITH_TIMEOUT(isShown(launcher), eventWaitMs);

    const auto state = [&] { return run("xprop", {"-id", window, "WM_STATE"}); };
    for (const bool byMenu : {false, true}) {
        run("xdotool", {"windowminimize", "--sync", window});
        QTRY_VERIFY2_WITH_TIMEOUT(state().contains("Iconic"), qPrintable(state()), eventWaitMs);

        if (byMenu) {
            clickIcon(icon, "3");
            QVERIFY(!openMenu(launcher, {window, icon}).isEmpty());
            run("xdotool", {"key", "r"});
        } else {
            clickIcon(icon, "1", 2);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(state().contains("Normal") && isShown(launcher),
                                  byMenu ? "Restore left the window minimised"
                                         : "the double-click left the window minimised",
                                  eventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(run("xdotool", {"getactivewindow"}), window, eventWaitMs);
    }
}

QTEST_GUILESS_MAIN(TrayProgramTest)
#include "tray_program_test.moc"
