// The launcher's windows as a native Wayland client, in a real headless KWin session
// (support/with-kwin.sh): the main window, the About window from the Help menu, the file
// dialog, the error box of a compiler that cannot start and the tray button's notice (the
// session has no notification area), each shown by the compositor and answered with real
// keys from KWin's fake input. Where the compositor puts them is its own business.

#include "about_window.h"
#include "launcher_fixture.h"
#include "lifecycle.h"
#include "main_window.h"
#include "wayland_input.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using launcher_fixture::readFile;
using launcher_fixture::waitFor;
using launcher_fixture::writeFile;

namespace {

// evdev key codes
const QString keyEnter = QStringLiteral("28");
const QString keyEscape = QStringLiteral("1");
const QString keySpace = QStringLiteral("57");

// The compositor has given the window the keyboard (Qt cannot ask a Wayland compositor to
// activate a window; it learns of the keyboard's focus).
bool hasTheKeys(QWidget* window) {
    return waitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

template <typename Window> Window* shownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Runs `action`, which opens a modal window of type Window, and answers that window with
// `key` once the compositor shows it and gives it the keys. Returns what `look` saw, or what
// went wrong (the window is then closed, so that the test goes on).
template <typename Window>
QString answerModal(const std::function<void()>& action, const QString& key,
                    const std::function<QString(Window*)>& look) {
    QString seen = QStringLiteral("no modal window came up");
    QTimer::singleShot(0, [&] {
        Window* window = nullptr;
        if (!waitFor([&] {
                return (window = qobject_cast<Window*>(QApplication::activeModalWidget())) !=
                       nullptr;
            }))
            return;
        if (!QTest::qWaitForWindowExposed(window, eventWaitMs) || !hasTheKeys(window)) {
            seen = QStringLiteral("the modal window was never shown with the keys");
            window->reject();
            return;
        }
        seen = look(window);
        // What counts is that the key closes it.
        waylandInput({key});
        if (waitFor([&] { return !window->isVisible(); }))
            return;
        seen = QStringLiteral("the key did not close it");
        window->reject();
    });
    action();
    return seen;
}

} // namespace

class WaylandWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void windowsWorkAsAWaylandClient();
};

void WaylandWindowsTest::windowsWorkAsAWaylandClient() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QTemporaryDir dir;
    const QByteArray settings = QStringLiteral("\r\n%1/gone/blitzcc\r\n\r\n%1/main.bb\r\n2\r\n")
                                    .arg(dir.path())
                                    .toLocal8Bit();
    QVERIFY(writeFile(dir.filePath("bcc.cfg"), settings));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    MainWindow window(lifecycle);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, eventWaitMs));
    QCOMPARE(window.windowTitle(), QStringLiteral("Zandrell: Blitz3D"));
    QVERIFY(hasTheKeys(&window));

    // Help > About with the keyboard; the About window's button takes Space.
    QVERIFY(waylandInput({"+56", "35", "-56", "24"})); // Alt+H, O
    QTRY_VERIFY_WITH_TIMEOUT(shownWindow<AboutWindow>() != nullptr, eventWaitMs);
    QWidget* about = shownWindow<AboutWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(about, eventWaitMs));
    QVERIFY(hasTheKeys(about));
    QVERIFY(waylandInput({keySpace}));
    QTRY_VERIFY_WITH_TIMEOUT(!about->isVisible(), eventWaitMs);

    // The file dialog of a browse button, cancelled: the path stays.
    auto* browse = window.findChild<QPushButton*>(QStringLiteral("Command6"));
    QVERIFY(browse);
    QCOMPARE(answerModal<QFileDialog>([&] { browse->click(); }, keyEscape,
                                      [](QFileDialog* dialog) { return dialog->objectName(); }),
             QStringLiteral("cdl"));
    QVERIFY(!shownWindow<QFileDialog>());

    // The compiler cannot start: the error box, closed with Enter.
    QCOMPARE(answerModal<QMessageBox>(
                 [&] { window.runBuildAction(BuildAction::Run); }, keyEnter,
                 [](QMessageBox* box) { return box->windowTitle() + u'|' + box->text(); }),
             QStringLiteral("Qarv Error!|Blitz Path Error"));

    // No notification area in this session: the tray button says so, the window stays.
    auto* tray = window.findChild<QPushButton*>(QStringLiteral("Command4"));
    QVERIFY(tray);
    QCOMPARE(answerModal<QMessageBox>([&] { tray->click(); }, keyEnter,
                                      [](QMessageBox* box) { return box->text(); }),
             QStringLiteral("No notification area is available on this desktop, so the window "
                            "stays open."));
    QVERIFY(window.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(readFile(dir.filePath("bcc.cfg")), settings);
}

QTEST_MAIN(WaylandWindowsTest)
#include "wayland_windows_test.moc"
