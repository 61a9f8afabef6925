// The main window and the About window on a real X server with a window manager: their
// sizes, colours and controls, the menus, the focus order, the buttons, browsing, typing,
// and the About window's life. Keys and clicks go through XTEST (xdotool).

#include "hotkey_harness.h"
#include "launcher_fixture.h"
#include "lifecycle.h"
#include "look.h"
#include "main_window.h"
#include "message_boxes.h"
#include "settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using launcher_fixture::readFile;
using launcher_fixture::run;
using launcher_fixture::waitFor;
using launcher_fixture::WriteCounter;
using launcher_fixture::writeFile;
using namespace Qt::StringLiterals;

namespace {

const QColor windowColour(0x36, 0x69, 0x9c);
const QString aboutText = QStringLiteral(
    "Zandrell allows you to run all Blitz      compilers with these hotkeys:   F5 - Run     F6 "
    "- Debug      F7 - Exe");

Settings sampleSettings(qint16 selected) {
    return {"/opt/Blitz2D/bin/blitzcc.exe", "/opt/Blitz3D/bin/blitzcc.exe",
            "/opt/BlitzPlus/bin/blitzcc.exe", "/home/dev/pong.bb", selected};
}

void xdotool(const QStringList& arguments) {
    run(QStringLiteral("xdotool"), arguments);
}

// A real click of the left button in the middle of a widget.
void clickOn(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool(
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// What the X server shows of a widget now.
QImage onScreen(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A picture button as it must look: black, with the picture's top left corner at `at`.
QImage expectedButton(const QSize& button, const QString& picture, const QPoint& at) {
    QImage image(button, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawImage(at, QImage(picture).convertToFormat(QImage::Format_RGB32));
    return image;
}

// Every pixel lies between the window colour and white, and some are (nearly) white: white
// text on the window colour.
bool isWhiteOnWindowColour(const QImage& image) {
    const auto between = [](int value, int low) { return value >= low && value <= 255; };
    bool sawWhite = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (!between(c.red(), windowColour.red()) ||
                !between(c.green(), windowColour.green()) ||
                !between(c.blue(), windowColour.blue()))
                return false;
            // Thin strokes of a smoothed font may stop short of pure white.
            sawWhite = sawWhite || (c.red() >= 0xe8 && c.green() >= 0xe8 && c.blue() >= 0xe8);
        }
    }
    return sawWhite && image.pixelColor(0, 0) == windowColour;
}

// The font's family without its foundry ("Nimbus Mono PS [urw]").
QString familyOf(const QFontInfo& font) {
    return font.family().section(QStringLiteral(" ["), 0, 0);
}

// The face this system gives any program that asks for the family by name ("Courier New" is
// Liberation Mono where only that is installed).
QString faceFor(const QString& family) {
    return familyOf(QFontInfo(QFont(family)));
}

// Runs the application's event loop, as main() does, with `ask` run first from inside it,
// until the program ends the loop; returns the exit code. The guard only keeps a broken
// shutdown from hanging the test.
int runUntilProgramEnds(const std::function<void()>& ask) {
    QTimer::singleShot(0, qApp, ask);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    guard.start(120000);
    return QCoreApplication::exec();
}

QStringList actionTexts(const QWidget* widget) {
    QStringList texts;
    for (const QAction* action : widget->actions())
        texts << action->text();
    return texts;
}

QWidget* findAbout() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("About"))
            return widget;
    return nullptr;
}

int aboutWindowCount() {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == QLatin1String("About");
    return count;
}

std::optional<QMargins> frameExtents(const QWidget* window) {
    return launcher_fixture::frameExtentsOf(QString::number(window->winId()));
}

QRect managerFrame(const QWidget* window) {
    return launcher_fixture::managerFrameOf(QString::number(window->winId()));
}

// Waits until the window manager has published the window's frame, and the window has
// taken its place by it: clicks then land where the test aims them.
bool waitUntilFramed(const QWidget* window) {
    if (!waitFor([&] { return !managerFrame(window).isEmpty(); }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// How far the frame is from the middle of the screen's free area, as "dx, dy".
QString offCentre(const QWidget* window) {
    const QRect frame = managerFrame(window);
    if (frame.isEmpty())
        return QStringLiteral("no frame published");
    // The frame is in the server's pixels; the toolkit's may be larger (QT_SCALE_FACTOR).
    const qreal ratio = window->devicePixelRatioF();
    const QRect logical = window->screen()->availableGeometry();
    const QRect available(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                          QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    return QStringLiteral("%1, %2 (frame %3,%4 %5x%6 in %7,%8 %9x%10)")
        .arg(frame.x() - available.x() - (available.width() - frame.width()) / 2)
        .arg(frame.y() - available.y() - (available.height() - frame.height()) / 2)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(available.x())
        .arg(available.y())
        .arg(available.width())
        .arg(available.height());
}

// Centred as a window manager places frames: to a pixel or two of the toolkit's (where it
// scales, its positions fall on every second pixel of the server's, and the frame's odd
// sizes between them).
bool isCentred(const QWidget* window) {
    const QStringList off = offCentre(window).section(u' ', 0, 1).split(", ");
    const int slack = qRound(2 * window->devicePixelRatioF());
    return off.size() == 2 && std::abs(off[0].toInt()) <= slack &&
           std::abs(off[1].toInt()) <= slack;
}

// When the next modal file dialog is open and active, runs `act` on it, which must close it.
void whenFileDialogOpens(std::function<void(QFileDialog*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !dialog->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start(20);
}

// The names of the files (not folders) that the dialog lists in its current folder.
QStringList listedFiles(QFileDialog* dialog) {
    const auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view)
        return {"no list view"};
    const QAbstractItemModel* model = view->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (!model->hasChildren(index) &&
            !QFileInfo(dialog->directory().filePath(index.data().toString())).isDir())
            names << index.data().toString();
    }
    names.sort();
    return names;
}

// The completion list of the dialog's name box, if it is on the screen.
bool completionListShown(const QFileDialog* dialog) {
    for (const QCompleter* completer : dialog->findChildren<QCompleter*>())
        if (completer->popup() && completer->popup()->isVisible())
            return true;
    return false;
}

// The window that has the keyboard, as the window manager says.
QString activeWindow() {
    return run("xdotool", {"getactivewindow"});
}

// The visible notice of this name, once the window manager has framed it.
QMessageBox* waitForNotice(const QWidget* window, const char* name) {
    QMessageBox* notice = nullptr;
    if (!waitFor([&] {
            notice = window->findChild<QMessageBox*>(QString::fromLatin1(name));
            return notice && notice->isVisible() && !managerFrame(notice).isEmpty();
        }))
        return nullptr;
    return notice;
}

} // namespace

class UiWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsAreCentredWhenMade();
    void placementStaysInTheFreeArea_data();
    void placementStaysInTheFreeArea();
    void mainWindowFrameAndColours();
    void mainWindowControls_data();
    void mainWindowControls();
    void pictures_data();
    void pictures();
    void captionFollowsSettings_data();
    void captionFollowsSettings();
    void menus();
    void focusOrder();
    void variantButtons_data();
    void variantButtons();
    void browseButtons_data();
    void browseButtons();
    void browseListsOnlyMatchingFiles_data();
    void browseListsOnlyMatchingFiles();
    void typedTextIsUsedAndSaved();
    void pathWithLineBreakChangesNothing_data();
    void pathWithLineBreakChangesNothing();
    void longPathSurvivesAnEdit();
    void failedSaveIsToldOnceInTheNotice();
    void noticesLeaveTheKeyboardAndTheFields_data();
    void noticesLeaveTheKeyboardAndTheFields();
    void noticePlacement_data();
    void noticePlacement();
    void buildErrorBoxShowsItsTitleAndStaysCentred();

    void aboutWindowLook();
    void aboutIsOneWindow();
    void aboutOkTakesEnter_data();
    void aboutOkTakesEnter();
    void aboutHiddenAndShownKeepsItsPlace();
    void aboutClosedIsMadeAnew();
    void exitWithAboutOpenClosesBothAndSavesOnce();

private:
    // Starts a window on a fresh settings file.
    void open(const Settings& settings);
    template <typename T = QWidget> T* control(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* openAbout();
    QByteArray savedFile() const { return readFile(lifecycle->cfgPath()); }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<Lifecycle> lifecycle;
    std::unique_ptr<MainWindow> window;
};

void UiWindowsTest::initTestCase() {
    // As in the program: only the shutdown sequence ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void UiWindowsTest::init() {
    open(sampleSettings(2));
}

void UiWindowsTest::cleanup() {
    window.reset();
    delete findAbout();
    lifecycle.reset();
    folder.reset();
}

void UiWindowsTest::open(const Settings& settings) {
    window.reset();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(writeFile(settingsPathIn(folder->path()), serializeSettings(settings)));
    lifecycle = std::make_unique<Lifecycle>();
    QString error;
    QVERIFY2(lifecycle->startUp(folder->path(), &error), qPrintable(error));
    window = std::make_unique<MainWindow>(*lifecycle);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get(), 30000));
    QVERIFY(waitUntilFramed(window.get()));
}

QWidget* UiWindowsTest::openAbout() {
    control<QAction>("mnuAbout")->trigger();
    QWidget* about = findAbout();
    if (about && (!QTest::qWaitForWindowExposed(about, 30000) || !waitUntilFramed(about)))
        return nullptr;
    return about;
}

void UiWindowsTest::windowsAreCentredWhenMade() {
    // Centred on the first showing, its frame as the window manager reports it.
    QTRY_VERIFY2_WITH_TIMEOUT(isCentred(window.get()), qPrintable(offCentre(window.get())),
                              eventWaitMs);

    // The About window, each time it is made.
    QPointer<QWidget> about = openAbout();
    QVERIFY(about);
    QTRY_VERIFY2_WITH_TIMEOUT(isCentred(about), qPrintable(offCentre(about)), eventWaitMs);
    QVERIFY(QTest::qWaitForWindowActive(about, 30000));
    xdotool({"windowmove", QString::number(about->winId()), "40", "60"});
    QTRY_VERIFY2_WITH_TIMEOUT(!isCentred(about), qPrintable(offCentre(about)), eventWaitMs);
    // The close box, through the window manager.
    run("wmctrl", {"-i", "-c", QString::number(about->winId())});
    QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), eventWaitMs);
    QWidget* again = openAbout();
    QVERIFY(again);
    QTRY_VERIFY2_WITH_TIMEOUT(isCentred(again), qPrintable(offCentre(again)), eventWaitMs);
}

void UiWindowsTest::placementStaysInTheFreeArea_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("a screen") << QRect(0, 0, 1280, 1024) << QSize(326, 205);
    QTest::newRow("beside a panel") << QRect(0, 24, 1280, 1000) << QSize(326, 205);
    QTest::newRow("second screen") << QRect(1280, 0, 800, 600) << QSize(326, 205);
    QTest::newRow("screen smaller than the frame") << QRect(0, 0, 300, 150) << QSize(326, 205);
    QTest::newRow("no monitor: an empty area") << QRect() << QSize(326, 205);
}

void UiWindowsTest::placementStaysInTheFreeArea() {
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    const QRect placed(look::centredFramePosition(area, frame), frame);
    // Never above or left of the free area, where the title bar could not be reached.
    QVERIFY(placed.left() >= area.left());
    QVERIFY(placed.top() >= area.top());
    if (area.width() >= frame.width() && area.height() >= frame.height()) {
        QVERIFY(area.contains(placed));
        QVERIFY(std::abs((placed.left() - area.left()) - (area.right() - placed.right())) <= 1);
        QVERIFY(std::abs((placed.top() - area.top()) - (area.bottom() - placed.bottom())) <= 1);
    }
}

void UiWindowsTest::mainWindowFrameAndColours() {
    // Fixed size, close box only, 324 x 165 below the menu bar.
    QCOMPARE(window->objectName(), QStringLiteral("Zandrell"));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window->minimumSize(), window->maximumSize());

    const QWidget* client = window->centralWidget();
    const int menuBarBottom = window->menuBar()->geometry().bottom() + 1;
    QCOMPARE(client->geometry(), QRect(0, menuBarBottom, 324, 165));
    QCOMPARE(window->size(), QSize(324, menuBarBottom + 165));
    window->resize(500, 400);
    QCOMPARE(window->size(), QSize(324, menuBarBottom + 165));

    // Painted in the window colour all over, corners and the gaps between controls included.
    const auto offColour = [&] {
        const QImage shown = onScreen(client);
        QStringList off;
        for (const QPoint& p : {QPoint(0, 0), QPoint(323, 0), QPoint(0, 164), QPoint(323, 164),
                                QPoint(100, 130), QPoint(318, 10), QPoint(2, 2)}) {
            if (shown.pixelColor(p) != windowColour)
                off << QStringLiteral("%1,%2 is %3")
                           .arg(p.x())
                           .arg(p.y())
                           .arg(shown.pixelColor(p).name());
        }
        return off.join(u' ');
    };
    QTRY_COMPARE_WITH_TIMEOUT(offColour(), QString(), eventWaitMs);

    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
}

void UiWindowsTest::mainWindowControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("look");     // the label's text, or the button's picture
    QTest::addColumn<QPoint>("pictureAt"); // in the button: centred, odd pixels to the right
                                           // and below; a picture taller than its button is
                                           // cut as much at the top as at the bottom
    // Pixels at 96 dots per inch, in the client area below the menu bar.
    const QPoint none;
    QTest::newRow("Label4") << "Label4" << QRect(52, 4, 237, 17) << "Blitzcc Path Configuration"
                            << none;
    QTest::newRow("Command4") << "Command4" << QRect(296, 4, 17, 17) << ":/pictures/tray.png"
                              << QPoint(0, 1);
    QTest::newRow("Label1") << "Label1" << QRect(12, 28, 33, 17) << "B2D: " << none;
    QTest::newRow("Text1") << "Text1" << QRect(48, 24, 245, 19) << "" << none;
    QTest::newRow("Command5") << "Command5" << QRect(296, 28, 17, 17) << ":/pictures/arrow.png"
                              << QPoint(2, 2);
    QTest::newRow("Label2") << "Label2" << QRect(12, 56, 33, 17) << "B3D: " << none;
    QTest::newRow("Text2") << "Text2" << QRect(48, 52, 245, 19) << "" << none;
    QTest::newRow("Command6") << "Command6" << QRect(296, 56, 17, 17) << ":/pictures/arrow.png"
                              << QPoint(2, 2);
    QTest::newRow("Label3") << "Label3" << QRect(24, 84, 25, 17) << "B+: " << none;
    QTest::newRow("Text3") << "Text3" << QRect(48, 80, 245, 19) << "" << none;
    QTest::newRow("Command7") << "Command7" << QRect(296, 84, 17, 17) << ":/pictures/arrow.png"
                              << QPoint(2, 2);
    QTest::newRow("Label5") << "Label5" << QRect(16, 112, 29, 17) << "Src: " << none;
    QTest::newRow("Text4") << "Text4" << QRect(48, 108, 245, 17) << "" << none;
    QTest::newRow("Command8") << "Command8" << QRect(296, 108, 17, 17) << ":/pictures/arrow.png"
                              << QPoint(2, 2);
    QTest::newRow("Command1") << "Command1" << QRect(8, 136, 97, 25) << ":/pictures/blitz2d.png"
                              << QPoint(1, -1);
    QTest::newRow("Command2") << "Command2" << QRect(116, 136, 97, 25) << ":/pictures/blitz3d.png"
                              << QPoint(1, -1);
    QTest::newRow("Command3") << "Command3" << QRect(220, 136, 97, 25) << ":/pictures/blitzplus.png"
                              << QPoint(1, -1);
}

void UiWindowsTest::mainWindowControls() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, look);
    QFETCH(QPoint, pictureAt);
    QWidget* widget = window->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->parentWidget(), window->centralWidget());
    QCOMPARE(widget->geometry(), rect);
    QVERIFY(widget->isVisible());

    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), look);
        const QFontInfo font(label->font());
        QCOMPARE(familyOf(font), faceFor(name == "Label1" ? "Courier" : "Courier New"));
        QVERIFY(font.fixedPitch());
        QVERIFY(!font.bold());
        QCOMPARE(font.pixelSize(), 13); // 9.75 points at 96 dots per inch
        // The path boxes lie over the right edge of some labels, as they are laid out.
        const int boxesLeft = 48;
        const QRect uncovered(0, 0,
                              rect.x() < boxesLeft ? std::min(rect.width(), boxesLeft - rect.x())
                                                   : rect.width(),
                              rect.height());
        QTRY_VERIFY_WITH_TIMEOUT(isWhiteOnWindowColour(onScreen(label).copy(uncovered)),
                                 eventWaitMs);
    } else if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(box->font(), QApplication::font());
        QVERIFY(!box->isReadOnly());
    } else {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button);
        QVERIFY(button->text().isEmpty());
        const QImage expected = expectedButton(rect.size(), look, pictureAt);
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(button) == expected, eventWaitMs);
    }
}

void UiWindowsTest::pictures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("icon") << ":/pictures/zandrell.png" << QSize(32, 32);
    QTest::newRow("Blitz2D") << ":/pictures/blitz2d.png" << QSize(94, 27);
    QTest::newRow("Blitz3D") << ":/pictures/blitz3d.png" << QSize(94, 27);
    QTest::newRow("BlitzPlus") << ":/pictures/blitzplus.png" << QSize(94, 27);
    QTest::newRow("OK") << ":/pictures/ok.png" << QSize(94, 27);
    QTest::newRow("tray button") << ":/pictures/tray.png" << QSize(16, 14);
    QTest::newRow("arrow") << ":/pictures/arrow.png" << QSize(13, 13);
}

void UiWindowsTest::pictures() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path); // compiled into the program
    QCOMPARE(image.size(), size);
    if (path.endsWith("zandrell.png")) {
        // 16 colours, transparent margins, a black body.
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QVERIFY(image.colorCount() <= 16);
        for (const QPoint& corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        QCOMPARE(image.pixelColor(12, 4), QColor(Qt::black));
    } else {
        QVERIFY(!image.hasAlphaChannel()); // opaque: the button face never shows through
    }
}

void UiWindowsTest::captionFollowsSettings_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("caption");
    QTest::newRow("none") << 0 << "Zandrell 1.0";
    QTest::newRow("Blitz2D") << 1 << "Zandrell: Blitz2D";
    QTest::newRow("Blitz3D") << 2 << "Zandrell: Blitz3D";
    QTest::newRow("BlitzPlus") << 3 << "Zandrell: BlitzPlus";
    QTest::newRow("out of range") << 4 << "Zandrell 1.0";
    QTest::newRow("negative") << -1 << "Zandrell 1.0";
}

void UiWindowsTest::captionFollowsSettings() {
    QFETCH(int, selected);
    QFETCH(QString, caption);
    const Settings settings = sampleSettings(static_cast<qint16>(selected));
    open(settings);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(control<QLineEdit>("Text1")->text(), settings.b2dPath);
    QCOMPARE(control<QLineEdit>("Text2")->text(), settings.b3dPath);
    QCOMPARE(control<QLineEdit>("Text3")->text(), settings.bplusPath);
    QCOMPARE(control<QLineEdit>("Text4")->text(), settings.srcPath);
}

void UiWindowsTest::menus() {
    QMenuBar* bar = window->menuBar();
    QCOMPARE(actionTexts(bar), QStringList({"&File", "&Help"}));
    QCOMPARE(actionTexts(bar->actions()[0]->menu()), QStringList({"&Check on save", "", "E&xit"}));
    QCOMPARE(actionTexts(bar->actions()[1]->menu()), QStringList{"Ab&out"});
    QCOMPARE(bar->actions()[0]->menu()->actions()[0], control<QAction>("mnuCheckOnSave"));
    QCOMPARE(bar->actions()[0]->menu()->actions()[2], control<QAction>("mnuExit"));
    QCOMPARE(bar->actions()[1]->menu()->actions()[0], control<QAction>("mnuAbout"));

    // Kept for the tray's pop-up menu, never in the bar.
    auto* popUp = control<QMenu>("mnuPopUp");
    QVERIFY(popUp);
    QCOMPARE(popUp->title(), QStringLiteral("&PopUp"));
    QCOMPARE(actionTexts(popUp), QStringList({"U&nload", "&Restore", "", "&Check on save"}));
    QCOMPARE(popUp->actions()[0], control<QAction>("mnuUnload"));
    QCOMPARE(popUp->actions()[1], control<QAction>("mnuRestore"));
    // One switch, in both menus.
    control<QAction>("mnuCheckOnSave")->setChecked(true);
    QVERIFY(control<QAction>("mnuPopUpCheckOnSave")->isChecked());
    control<QAction>("mnuPopUpCheckOnSave")->setChecked(false);
    QVERIFY(!control<QAction>("mnuCheckOnSave")->isChecked());
    QVERIFY(!bar->actions().contains(popUp->menuAction()));

    // Alt+H opens Help for real: the bar's mnemonics work.
    xdotool({"key", "--clearmodifiers", "alt+h"});
    QMenu* help = bar->actions()[1]->menu();
    QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), eventWaitMs);
    xdotool({"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(!help->isVisible(), eventWaitMs);
}

void UiWindowsTest::focusOrder() {
    const QStringList order = {"Command1", "Command2", "Command3", "Command4",
                               "Text1",    "Text2",    "Text3",    "Command5",
                               "Text4",    "Command6", "Command7", "Command8"};
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), control("Command1"), eventWaitMs);
    QStringList seen = {QApplication::focusWidget()->objectName()};
    for (int step = 1; step <= order.size(); ++step) {
        const QWidget* before = QApplication::focusWidget();
        xdotool({"key", "Tab"});
        QTRY_VERIFY_WITH_TIMEOUT(
            QApplication::focusWidget() && QApplication::focusWidget() != before, eventWaitMs);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, order + QStringList{"Command1"});
}

void UiWindowsTest::variantButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Command1") << "Command1" << 1 << "Zandrell: Blitz2D";
    QTest::newRow("Command2") << "Command2" << 2 << "Zandrell: Blitz3D";
    QTest::newRow("Command3") << "Command3" << 3 << "Zandrell: BlitzPlus";
}

void UiWindowsTest::variantButtons() {
    QFETCH(QString, button);
    QFETCH(int, selected);
    QFETCH(QString, caption);
    open(sampleSettings(0));
    QCOMPARE(window->windowTitle(), QStringLiteral("Zandrell 1.0"));
    clickOn(window->findChild<QWidget*>(button));
    QTRY_VERIFY_WITH_TIMEOUT(lifecycle->settings().selectedCompiler == selected, eventWaitMs);
    QCOMPARE(window->windowTitle(), caption);
    QVERIFY(waitFor([&] {
        return run("xdotool", {"getactivewindow", "getwindowname"}) == caption;
    }));

    QCOMPARE(runUntilProgramEnds([&] { window->close(); }), 0);
    QCOMPARE(savedFile(), serializeSettings(sampleSettings(static_cast<qint16>(selected))));
}

void UiWindowsTest::browseButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("line"); // of the settings file
    QTest::newRow("Command5") << "Command5"
                              << "Text1"
                              << "blitzcc (blitzcc.exe)" << 0;
    QTest::newRow("Command6") << "Command6"
                              << "Text2"
                              << "blitzcc (blitzcc.exe)" << 1;
    QTest::newRow("Command7") << "Command7"
                              << "Text3"
                              << "blitzcc (blitzcc.exe)" << 2;
    QTest::newRow("Command8") << "Command8"
                              << "Text4"
                              << "bb file (*.bb)" << 3;
}

void UiWindowsTest::browseButtons() {
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, filter);
    QFETCH(int, line);
    auto* browse = window->findChild<QPushButton*>(button);
    auto* pathBox = window->findChild<QLineEdit*>(box);
    const auto settingsLine = [&] { return savedFile().split('\n').value(line).trimmed(); };
    const QString before = pathBox->text();
    const QString picked =
        QDir(folder->path()).filePath(filter.contains("*.bb") ? "game.bb" : "blitzcc.exe");
    QVERIFY(writeFile(picked, "x"));

    // A cancel, first in the run, changes nothing.
    QFileDialog* shown = nullptr;
    whenFileDialogOpens([&](QFileDialog* dialog) {
        shown = dialog;
        xdotool({"key", "Escape"});
    });
    browse->click();
    QVERIFY(shown);
    QCOMPARE(pathBox->text(), before);

    // A pick goes into the box, the setting and the file at once.
    whenFileDialogOpens([&](QFileDialog* dialog) {
        QCOMPARE(dialog, shown); // one dialog for all four buttons
        QCOMPARE(dialog->nameFilters(), QStringList{filter});
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->parentWidget(), window.get());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        xdotool({"type", picked}); // typed into the file name box, which has the focus
        xdotool({"key", "Return"});
    });
    browse->click();
    QCOMPARE(pathBox->text(), QDir::toNativeSeparators(picked));
    QCOMPARE(settingsLine(), picked.toLocal8Bit());
    // The completion list of the typed name closed with the dialog, and stays closed once
    // the keyboard is back in the main window.
    QVERIFY(!completionListShown(shown));
    QVERIFY(waitFor([&] { return activeWindow() == QString::number(window->winId()); }));
    QCoreApplication::processEvents();
    QVERIFY(!completionListShown(shown));

    // A later cancel keeps the pick.
    whenFileDialogOpens([](QFileDialog*) { xdotool({"key", "Escape"}); });
    browse->click();
    QCOMPARE(pathBox->text(), QDir::toNativeSeparators(picked));
    QCOMPARE(settingsLine(), picked.toLocal8Bit());
    QCOMPARE(shown, window->findChild<QFileDialog*>("cdl"));
}

void UiWindowsTest::browseListsOnlyMatchingFiles_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("compiler") << "Command6" << QStringList{"blitzcc.exe"};
    QTest::newRow("source") << "Command8" << QStringList{"a.bb", "pong.bb"};
}

void UiWindowsTest::browseListsOnlyMatchingFiles() {
    QFETCH(QString, button);
    QFETCH(QStringList, listed);
    QTemporaryDir files;
    for (const char* name : {"a.bb", "pong.bb", "notes.txt", "blitzcc.exe", "other.exe", "bb"})
        QVERIFY(writeFile(files.filePath(name), "x"));
    QVERIFY(QDir(files.path()).mkdir("sub.bb"));

    QStringList seen;
    whenFileDialogOpens([&](QFileDialog* dialog) {
        dialog->setDirectory(files.path());
        waitFor([&] { return listedFiles(dialog) == listed; });
        seen = listedFiles(dialog);
        dialog->reject();
    });
    window->findChild<QPushButton*>(button)->click();
    QCOMPARE(seen, listed);
}

void UiWindowsTest::typedTextIsUsedAndSaved() {
    auto* box = control<QLineEdit>("Text2");
    clickOn(box);
    QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), eventWaitMs);
    xdotool({"key", "ctrl+a", "BackSpace"});
    xdotool({"type", "/usr/typed/blitzcc.exe"});
    const QString typed = QStringLiteral("/usr/typed/blitzcc.exe");
    QTRY_VERIFY_WITH_TIMEOUT(lifecycle->settings().b3dPath == typed, eventWaitMs);
    QCOMPARE(box->text(), typed);
    Settings expected = sampleSettings(2);
    expected.b3dPath = typed;
    QCOMPARE(savedFile(), serializeSettings(expected));

    // The close box's way out: the shutdown sequence saves what is shown.
    QCOMPARE(runUntilProgramEnds([&] { window->close(); }), 0);
    QCOMPARE(savedFile(), serializeSettings(expected));
}

void UiWindowsTest::pathWithLineBreakChangesNothing_data() {
    QTest::addColumn<bool>("picked"); // else pasted into the box
    QTest::newRow("picked") << true;
    QTest::newRow("pasted") << false;
}

void UiWindowsTest::pathWithLineBreakChangesNothing() {
    QFETCH(bool, picked);
    // A legal file name on Linux; in the file it would make two lines of one path.
    const QString evil = QDir(folder->path()).filePath("evil\n2\n.bb");
    auto* box = control<QLineEdit>("Text4");
    const QByteArray before = savedFile();
    if (picked) {
        QVERIFY(writeFile(evil, "x"));
        whenFileDialogOpens([&](QFileDialog* dialog) {
            // Clicked in the dialog's list: no key types a line break into its name box.
            dialog->setDirectory(folder->path());
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            QModelIndex item;
            waitFor([&] {
                const QModelIndexList found = view->model()->match(
                    view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                    QFileInfo(evil).fileName(), 1, Qt::MatchExactly);
                item = found.value(0);
                return item.isValid();
            });
            const QPoint at = view->viewport()->mapToGlobal(view->visualRect(item).center());
            xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                     "click", "1"});
            waitFor([&] { return dialog->selectedFiles() == QStringList{evil}; });
            xdotool({"key", "Return"});
        });
        control<QPushButton>("Command8")->click();
    } else {
        QApplication::clipboard()->setText(evil);
        clickOn(box);
        QVERIFY(waitFor([&] { return box->hasFocus(); }));
        xdotool({"key", "--clearmodifiers", "ctrl+a", "ctrl+v"});
    }
    QMessageBox* notice = nullptr;
    QVERIFY(waitFor([&] { return (notice = window->findChild<QMessageBox*>("settingsNotice")); }));
    QVERIFY(QTest::qWaitForWindowExposed(notice, eventWaitMs));
    QCOMPARE(notice->text(), u"The path \"%1\" was not taken: it holds a line break, and the "
                             "settings file keeps each path on one line."_s.arg(
                                 QString(evil).replace(u'\n', QChar(0x23CE))));
    QCOMPARE(box->text(), sampleSettings(2).srcPath);
    QCOMPARE(lifecycle->settings(), sampleSettings(2));
    QCOMPARE(savedFile(), before);
}

void UiWindowsTest::longPathSurvivesAnEdit() {
    Settings settings = sampleSettings(2);
    settings.b3dPath = "/opt/" + QString(40000, u'x') + "/blitzcc";
    open(settings);
    auto* box = control<QLineEdit>("Text2");
    QCOMPARE(box->text(), settings.b3dPath);
    clickOn(box);
    QVERIFY(waitFor([&] { return box->hasFocus(); }));
    xdotool({"key", "End", "BackSpace"});
    settings.b3dPath.chop(1);
    QVERIFY(waitFor([&] { return lifecycle->settings().b3dPath == settings.b3dPath; }));
    QCOMPARE(savedFile(), serializeSettings(settings));
}

void UiWindowsTest::failedSaveIsToldOnceInTheNotice() {
    QVERIFY(QFile::setPermissions(lifecycle->cfgPath(), QFile::ReadOwner));
    auto* box = control<QLineEdit>("Text4");
    clickOn(box);
    QVERIFY(waitFor([&] { return box->hasFocus(); }));
    xdotool({"key", "End", "a"});
    QPointer<QMessageBox> notice;
    QVERIFY(waitFor([&] { return (notice = window->findChild<QMessageBox*>("settingsNotice")); }));
    QVERIFY(QTest::qWaitForWindowExposed(notice, eventWaitMs));
    QCOMPARE(notice->text(), "Cannot save the settings file \"" + lifecycle->cfgPath() +
                                 "\": the file is read-only.");
    QVERIFY(!notice->isModal());
    notice->close();
    QVERIFY(waitFor([&] { return notice.isNull(); }));

    // The next failure is not told again; what is typed still counts.
    xdotool({"mousemove", "0", "0"}); // a synchronous move waits for motion
    clickOn(box);
    QVERIFY(waitFor([&] { return box->hasFocus(); }));
    xdotool({"key", "End", "b"});
    QVERIFY(waitFor([&] { return box->text() == sampleSettings(2).srcPath + "ab"; }));
    QCOMPARE(lifecycle->settings().srcPath, box->text());
    QVERIFY(!window->findChild<QMessageBox*>("settingsNotice"));
    QCOMPARE(savedFile(), serializeSettings(sampleSettings(2)));
}

void UiWindowsTest::noticesLeaveTheKeyboardAndTheFields_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("a key held by another program") << "key held";
    QTest::newRow("the settings file cannot be saved") << "save fails";
}

void UiWindowsTest::noticesLeaveTheKeyboardAndTheFields() {
    QFETCH(QString, cause);
    std::unique_ptr<hotkey_harness::KeyHolder> holder;
    QWidget* typedIn = nullptr; // where the keyboard is when the notice comes
    const char* name = nullptr;
    if (cause == "key held") {
        window.reset(); // lets go of the keys
        holder = std::make_unique<hotkey_harness::KeyHolder>("F6");
        QVERIFY(holder->holds());
        open(sampleSettings(2)); // the notice comes as the window opens
        typedIn = control("Command1");
        name = "hotkeyNotice";
    } else {
        QVERIFY(QFile::setPermissions(lifecycle->cfgPath(), QFile::ReadOwner));
        auto* box = control<QLineEdit>("Text4");
        clickOn(box);
        QVERIFY(waitFor([&] { return box->hasFocus(); }));
        xdotool({"key", "End", "a"});
        typedIn = box;
        name = "settingsNotice";
    }
    QMessageBox* notice = waitForNotice(window.get(), name);
    QVERIFY(notice);

    // The keyboard stays where the user had it.
    QVERIFY(waitFor([&] { return activeWindow() == QString::number(window->winId()); }));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), typedIn, eventWaitMs);
    QVERIFY(!notice->isActiveWindow());
    // Beside the window, over none of its fields.
    const QRect noticeFrame = managerFrame(notice);
    const QRect windowFrame = managerFrame(window.get());
    QVERIFY2(!noticeFrame.intersects(windowFrame),
             qPrintable(QStringLiteral("notice %1,%2 %3x%4, window %5,%6 %7x%8")
                            .arg(noticeFrame.x())
                            .arg(noticeFrame.y())
                            .arg(noticeFrame.width())
                            .arg(noticeFrame.height())
                            .arg(windowFrame.x())
                            .arg(windowFrame.y())
                            .arg(windowFrame.width())
                            .arg(windowFrame.height())));
    QVERIFY(notice->screen()->availableGeometry().contains(noticeFrame));
    if (cause == "save fails") {
        // What is typed next goes on into the box.
        xdotool({"key", "b"});
        QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>("Text4")->text(),
                                  sampleSettings(2).srcPath + "ab", eventWaitMs);
    }
}

void UiWindowsTest::noticePlacement_data() {
    QTest::addColumn<QRect>("windowFrame");
    QTest::addColumn<QPoint>("noticeAt");
    // On a 1280 x 1024 area, for a notice frame of 300 x 120.
    QTest::newRow("below, centred under the window")
        << QRect(477, 407, 326, 210) << QPoint(490, 625);
    QTest::newRow("above, when the window is low") << QRect(477, 850, 326, 170) << QPoint(490, 722);
    QTest::newRow("right, when the window is as high as the area")
        << QRect(100, 0, 326, 1024) << QPoint(434, 452);
    QTest::newRow("left, when it is also at the right edge")
        << QRect(954, 0, 326, 1024) << QPoint(646, 452);
    QTest::newRow("kept in the area, under a window partly off it")
        << QRect(-100, 300, 326, 210) << QPoint(0, 518);
}

void UiWindowsTest::noticePlacement() {
    QFETCH(QRect, windowFrame);
    QFETCH(QPoint, noticeAt);
    const QRect area(0, 0, 1280, 1024);
    const QSize notice(300, 120);
    const QPoint at = message_boxes::besideFramePosition(area, windowFrame, notice);
    QCOMPARE(at, noticeAt);
    QVERIFY(area.contains(QRect(at, notice)));
    QVERIFY(!windowFrame.intersects(QRect(at, notice)));
}

void UiWindowsTest::buildErrorBoxShowsItsTitleAndStaysCentred() {
    open(sampleSettings(0)); // no compiler: a key ends in the error box
    QRect frame, grownFrame, windowFrame;
    std::optional<QMargins> extents;
    int informativeLines = 0;
    QString informative;
    QTimer::singleShot(0, this, [&] {
        QMessageBox* box = nullptr;
        waitFor([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible() && !managerFrame(box).isEmpty();
        });
        if (!box)
            return;
        frame = managerFrame(box);
        windowFrame = managerFrame(window.get());
        extents = frameExtents(box);
        if (const auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel"))
            // Inside its margins (Qt 6.8 gives the label some above and below).
            informativeLines = label->contentsRect().height() / label->fontMetrics().lineSpacing();
        // A key pressed meanwhile is counted in the box, which grows.
        window->runBuildAction(BuildAction::Run);
        waitFor([&] {
            grownFrame = managerFrame(box);
            return grownFrame.height() > frame.height();
        });
        informative = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    window->runBuildAction(BuildAction::Run);
    QVERIFY(extents);
    QCOMPARE(informative, "No compiler is selected: choose Blitz2D, Blitz3D or BlitzPlus first."
                          "\n\n1 more key press came while this box was open.");

    // The title bar has room for the title in the window manager's font (openbox: sans 8
    // bold) beside the icon and three buttons, each as wide as the bar is high.
    QFont titleFont(QStringLiteral("Sans"));
    titleFont.setPointSize(8);
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance("Qarv Error!");
    QVERIFY2(frame.width() >= titleWidth + 4 * extents->top(),
             qPrintable(QStringLiteral("frame %1 wide, title %2, bar %3 high")
                            .arg(frame.width())
                            .arg(titleWidth)
                            .arg(extents->top())));
    // Its text is not a thin column.
    QVERIFY2(informativeLines >= 1 && informativeLines <= 2,
             qPrintable(QString::number(informativeLines)));
    // Centred on the window, frames and all.
    QVERIFY2(std::abs(frame.center().x() - windowFrame.center().x()) <= 2 &&
                 std::abs(frame.center().y() - windowFrame.center().y()) <= 2,
             qPrintable(QStringLiteral("box %1,%2 %3x%4, window %5,%6 %7x%8")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(windowFrame.x())
                            .arg(windowFrame.y())
                            .arg(windowFrame.width())
                            .arg(windowFrame.height())));
    // Grown, it stays centred where it was.
    QVERIFY2(std::abs(grownFrame.center().x() - frame.center().x()) <= 1 &&
                 std::abs(grownFrame.center().y() - frame.center().y()) <= 1,
             qPrintable(QStringLiteral("from %1,%2 %3x%4 to %5,%6 %7x%8")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(grownFrame.x())
                            .arg(grownFrame.y())
                            .arg(grownFrame.width())
                            .arg(grownFrame.height())));
}

void UiWindowsTest::aboutWindowLook() {
    // As for an installed copy, whose settings file lies away from the program.
    window->setSettingsFileAwayFromProgram(true);
    QWidget* about = openAbout();
    QVERIFY(about);
    QVERIFY(!about->parentWidget()); // no owner
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowTitle(), QStringLiteral("About Zandrell v1.0 by Orvekin"));
    const Qt::WindowFlags flags = about->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(about->size(), QSize(312, 88));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->windowIcon().pixmap(32, 32).toImage(),
             window->windowIcon().pixmap(32, 32).toImage());

    auto* label = about->findChild<QLabel*>("Label1");
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(8, 8, 297, 49));
    QCOMPARE(label->text(), aboutText);
    QVERIFY(label->wordWrap());
    QCOMPARE(familyOf(QFontInfo(label->font())), faceFor("Courier New"));
    QCOMPARE(QFontInfo(label->font()).pixelSize(), 13);

    // The text's tip names the file.
    QCOMPARE(label->toolTip(), "Settings: " + folder->filePath("bcc.cfg"));
    QCOMPARE(about->findChildren<QLabel*>().size(), 1);

    auto* ok = about->findChild<QPushButton*>("Command1");
    QVERIFY(ok);
    QCOMPARE(ok->geometry(), QRect(104, 60, 97, 25));
    QVERIFY(QTest::qWaitForWindowActive(about, eventWaitMs));
    QCOMPARE(QApplication::focusWidget(), ok);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus); // the button is the only one that takes it

    const QImage expected = expectedButton(ok->size(), ":/pictures/ok.png", QPoint(1, -1));
    QVERIFY(waitFor([&] {
        return onScreen(ok) == expected && onScreen(about).pixelColor(2, 80) == windowColour &&
               onScreen(about).pixelColor(310, 86) == windowColour;
    }));
    QTRY_VERIFY_WITH_TIMEOUT(isWhiteOnWindowColour(onScreen(label)), eventWaitMs);
}

void UiWindowsTest::aboutIsOneWindow() {
    QWidget* about = openAbout();
    QVERIFY(about);
    for (int again = 0; again < 3; ++again)
        QCOMPARE(openAbout(), about);
    QCOMPARE(aboutWindowCount(), 1);
    // The main window stays usable beside it.
    clickOn(control("Command3"));
    QTRY_VERIFY_WITH_TIMEOUT(lifecycle->settings().selectedCompiler == 3, eventWaitMs);
    // Owned by no window: it stays when the main window hides (as in the tray).
    window->hide();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), eventWaitMs);
    QVERIFY(about->isVisible());
    QVERIFY(run("xdotool", {"search", "--onlyvisible", "--name", "^About Zandrell"})
                .contains(QString::number(about->winId())));
}

void UiWindowsTest::aboutOkTakesEnter_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("Enter") << "Return";
    QTest::newRow("keypad Enter") << "KP_Enter";
    QTest::newRow("Space") << "space";
}

void UiWindowsTest::aboutOkTakesEnter() {
    QFETCH(QString, key);
    QPointer<QWidget> about = openAbout();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                              about->findChild<QPushButton*>("Command1"), eventWaitMs);
    xdotool({"key", key});
    QTRY_VERIFY_WITH_TIMEOUT(!about->isVisible(), eventWaitMs);
    QVERIFY(about); // hidden, as by a click
}

void UiWindowsTest::aboutHiddenAndShownKeepsItsPlace() {
    QPointer<QWidget> about = openAbout();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about, 30000));
    const QRect made = about->geometry();
    xdotool({"windowmove", QString::number(about->winId()), "100", "150"});
    QTRY_VERIFY_WITH_TIMEOUT(about->geometry() != made, eventWaitMs);
    const QRect placed = about->geometry();

    clickOn(about->findChild<QPushButton*>("Command1"));
    QTRY_VERIFY_WITH_TIMEOUT(!about->isVisible(), eventWaitMs);
    QVERIFY(about); // hidden, not unloaded

    QCOMPARE(openAbout(), about.data());
    QVERIFY(about->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(about->geometry() == placed, eventWaitMs);
}

void UiWindowsTest::aboutClosedIsMadeAnew() {
    QPointer<QWidget> about = openAbout();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowActive(about, 30000));

    // The close box, through the window manager.
    run("wmctrl", {"-i", "-c", QString::number(about->winId())});
    QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), eventWaitMs);
    QVERIFY(window->isVisible());
    QVERIFY(!lifecycle->hasShutDown());

    QWidget* again = openAbout();
    QVERIFY(again);
    QCOMPARE(aboutWindowCount(), 1);
}

void UiWindowsTest::exitWithAboutOpenClosesBothAndSavesOnce() {
    QPointer<QWidget> about = openAbout();
    QVERIFY(about);
    WriteCounter writes(folder->path(), QStringLiteral("bcc.cfg"));
    // Written again as it is: the counter sees writes, and the same bytes are no change of
    // another program's that the launcher would have to keep.
    QVERIFY(writeFile(lifecycle->cfgPath(), serializeSettings(sampleSettings(2))));
    QCOMPARE(writes.count(), 1);

    // File > Exit with the keyboard, for real.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get(), eventWaitMs));
    QMenu* file = window->menuBar()->actions()[0]->menu();
    const int exitCode = runUntilProgramEnds([&] {
        xdotool({"key", "--clearmodifiers", "alt+f"});
        if (waitFor([&] { return file->isVisible(); }))
            xdotool({"key", "x"});
    });
    QCOMPARE(exitCode, 0);
    QVERIFY(lifecycle->hasShutDown());
    QVERIFY(about.isNull());
    QVERIFY(!window->isVisible());

    QCOMPARE(savedFile(), serializeSettings(sampleSettings(2)));
    QCOMPARE(writes.count(), 2);
    // Later close requests find the sequence done.
    window->close();
    QCOMPARE(writes.count(), 2);
}

QTEST_MAIN(UiWindowsTest)
#include "ui_windows_test.moc"
