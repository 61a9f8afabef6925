// The error box of a build action that cannot start, on the real main window.
#include "build_actions.h"
#include "launcher_fixture.h"
#include "lifecycle.h"
#include "main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace launcher_fixture;

// Builds a real Lifecycle and MainWindow over a temporary folder whose bcc.cfg leaves the chosen
// build action without a usable compiler, then calls runBuildAction directly. That call has to
// block until its message box is closed, so each test first queues a zero timer whose handler runs
// inside the box's event loop, copies what the box shows and clicks Ok. The copies are compared
// after the call returns, and their start values fail the comparison if the handler never ran.
class BuildErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void failureShowsOneModalBoxWithCause_data();
    void failureShowsOneModalBoxWithCause();
    void pressesWhileTheBoxIsOpenOpenNoOther();
};

void BuildErrorBoxTest::failureShowsOneModalBoxWithCause_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("cause"); // %1: the temporary folder

    // The settings are five CRLF lines: three compiler paths, the source file and the number of
    // the chosen compiler. Here all three paths are filled but the number is 0, so the cause must
    // be the missing choice and not a path.
    QTest::newRow("no compiler selected")
        << QByteArray("%1/blitzcc\r\n%1/blitzcc\r\n%1/blitzcc\r\nmain.bb\r\n0\r\n")
        << int(BuildAction::Run)
        << "No compiler is selected: choose Blitz2D, Blitz3D or BlitzPlus first.";
    // The 2 picks the second path, the Blitz3D one. The first and third are empty, so a lookup on
    // the wrong line would report an empty path instead of this missing file.
    QTest::newRow("compiler missing")
        << QByteArray("\r\n%1/gone/blitzcc\r\n\r\nmain.bb\r\n2\r\n") << int(BuildAction::Exe)
        << "Cannot start \"%1/gone/blitzcc\": No such file or directory.";
    QTest::newRow("path empty") << QByteArray("%1/blitzcc\r\n\r\n\r\nmain.bb\r\n2\r\n")
                                << int(BuildAction::Debug) << "The Blitz3D compiler path is empty.";
}

void BuildErrorBoxTest::failureShowsOneModalBoxWithCause() {
    QFETCH(QByteArray, settings);
    QFETCH(int, action);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("bcc.cfg"), settings.replace("%1", dir.path().toLocal8Bit())));
    // Read before startUp, so that the comparison at the end covers startup, the failed action and
    // the closing of the box.
    const QByteArray before = readFile(dir.filePath("bcc.cfg"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    // The window is given lifecycle, so it is declared after it and destroyed before it.
    MainWindow window(lifecycle);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString title, text, informative;
    QList<QAbstractButton*> buttons;
    // Both this and the modality below start at values the checks reject, NoIcon and a modal box
    // being expected.
    QMessageBox::Icon icon = QMessageBox::Critical;
    Qt::WindowModality modality = Qt::NonModal;
    int boxesSeen = 0;
    QTimer::singleShot(0, this, [&] {
        QVERIFY(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        const QWidgetList windows = QApplication::topLevelWidgets();
        // topLevelWidgets() lists hidden windows too, so visibility is part of the count.
        boxesSeen = int(std::count_if(windows.begin(), windows.end(), [](QWidget* w) {
            return qobject_cast<QMessageBox*>(w) && w->isVisible();
        }));
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        // Only the number of these pointers is used later; the buttons may be gone once the box
        // has closed.
        buttons = box->buttons();
        icon = box->icon();
        modality = box->windowModality();
        box->button(QMessageBox::Ok)->click();
    });
    window.runBuildAction(static_cast<BuildAction>(action));

    QCOMPARE(boxesSeen, 1);
    QCOMPARE(title, QStringLiteral("Qarv Error!"));
    QCOMPARE(text, QStringLiteral("Blitz Path Error"));
    QCOMPARE(informative, cause.arg(dir.path()));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(icon, QMessageBox::NoIcon);
    QVERIFY(modality != Qt::NonModal);
    // Nothing changed: no setting, no caption.
    QCOMPARE(lifecycle.settings(), loadSettings(dir.filePath("bcc.cfg"), nullptr));
    QCOMPARE(readFile(dir.filePath("bcc.cfg")), before);
}

void BuildErrorBoxTest::pressesWhileTheBoxIsOpenOpenNoOther() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("bcc.cfg"), "\r\n" + dir.filePath("gone/blitzcc").toLocal8Bit() +
                                                   "\r\n\r\nmain.bb\r\n2\r\n"));
    Lifecycle lifecycle;
    QVERIFY(lifecycle.startUp(dir.path(), nullptr));
    MainWindow window(lifecycle);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int boxesSeen = 0;
    QString informative;
    // Boxes opened on top of one another would wait for a click that never comes: close
    // them all after a while, so that the test fails instead of hanging.
    QTimer unstack;
    unstack.setSingleShot(true);
    connect(&unstack, &QTimer::timeout, this, [] {
        // Stacked boxes each hold up a call of their own, so every visible one is rejected to let
        // runBuildAction return to the checks.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->reject();
        }
    });
    unstack.start(patienceMs);
    QTimer::singleShot(0, this, [&] {
        QVERIFY(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Real presses of the launcher's keys while the box waits.
        run("xdotool", {"key", "--delay", "50", "F5", "F6", "F7"});
        // The presses arrive as events while this waits. F5, F6 and F7 make three, and the call
        // that opened the box is not among them. Counting the boxes only after the third has been
        // noted gives an unwanted second box its chance to appear.
        QVERIFY(waitFor([&] { return box->informativeText().contains("3 more"); }));
        const QWidgetList windows = QApplication::topLevelWidgets();
        boxesSeen = int(std::count_if(windows.begin(), windows.end(), [](QWidget* w) {
            return qobject_cast<QMessageBox*>(w) && w->isVisible();
        }));
        informative = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    window.runBuildAction(BuildAction::Run);

    QCOMPARE(boxesSeen, 1);
    QCOMPARE(informative,
             QStringLiteral("Cannot start \"%1/gone/blitzcc\": No such file or directory.\n\n"
                            "3 more key presses came while this box was open.")
                 .arg(dir.path()));
}

// The tests create widgets in this process, which needs a full QApplication.
QTEST_MAIN(BuildErrorBoxTest)
#include "program_build_error_test.moc"
