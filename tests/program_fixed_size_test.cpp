// The launcher's window made larger than its fixed size anyway (here by another client, on a
// display without a window manager, where the server grants any resize): nothing beside its
// menu bar and client area is left in the toolkit's grey.
#include "launcher_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace launcher_fixture;

namespace {

const QColor windowColour(0x36, 0x69, 0x9c);
constexpr int clientHeight = 165; // 2475 twips below the menu bar

// True when every pixel of the window outside the menu bar's row and the client area at its
// top left is the window colour.
bool besideIsWindowColour(const QString& window, int menuBarHeight, int clientWidth) {
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
    if (image.isNull())
        return false;
    for (int y = menuBarHeight; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x >= clientWidth || y >= menuBarHeight + clientHeight) &&
                image.pixelColor(x, y).rgb() != windowColour.rgb())
                return false;
    return true;
}

} // namespace

class ProgramFixedSizeTest : public QObject {
    Q_OBJECT

private slots:
    void forcedSizeLeavesNoGrey_data();
    void forcedSizeLeavesNoGrey();
};

void ProgramFixedSizeTest::forcedSizeLeavesNoGrey_data() {
    QTest::addColumn<QSize>("forced");
    QTest::newRow("larger") << QSize(600, 400);
    QTest::newRow("the whole screen, as maximised") << QSize(1280, 1024);
}

void ProgramFixedSizeTest::forcedSizeLeavesNoGrey() {
    QFETCH(QSize, forced);

    Launcher launcher("/opt/b2d/blitzcc\r\n\r\n\r\n/home/me/game.bb\r\n1\r\n");
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(QStringLiteral("Zandrell: Blitz2D"));
    QVERIFY(!window.isEmpty());
    const QSize own = geometryOf(window).size();
    const int menuBarHeight = own.height() - clientHeight;
    QVERIFY(menuBarHeight > 0);

    // At the top left, as a window manager maximises, so that all of it is on the screen.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                                    QStringLiteral("0"), QStringLiteral("0")});
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
         QString::number(forced.width()), QString::number(forced.height())});
    QCOMPARE(geometryOf(window).size(), forced);
    QVERIFY2(waitFor([&] { return besideIsWindowColour(window, menuBarHeight, own.width()); }),
             "other colours beside the client area");
}

QTEST_MAIN(ProgramFixedSizeTest)
#include "program_fixed_size_test.moc"
