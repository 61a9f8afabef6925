// The launcher's window keeps its fixed size when something resizes it anyway (here another
// client, on a display without a window manager, where the server grants any resize): it
// gets its size back, and while it cannot, nothing beside its menu bar and client area is
// left in the toolkit's grey.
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
    void forcedSizeDoesNotLast_data();
    void forcedSizeDoesNotLast();
};

void ProgramFixedSizeTest::forcedSizeDoesNotLast_data() {
    QTest::addColumn<QSize>("forced");
    QTest::addColumn<int>("times"); // in a row, as a window manager that insists would
    QTest::newRow("larger, once") << QSize(600, 400) << 1;
    QTest::newRow("smaller, once") << QSize(200, 100) << 1;
    QTest::newRow("larger, again and again") << QSize(600, 400) << 6;
}

void ProgramFixedSizeTest::forcedSizeDoesNotLast() {
    QFETCH(QSize, forced);
    QFETCH(int, times);

    Launcher launcher("/opt/b2d/blitzcc\r\n\r\n\r\n/home/me/game.bb\r\n1\r\n");
    QVERIFY(launcher.start());
    const QString window = launcher.waitForWindow(QStringLiteral("Zandrell: Blitz2D"));
    QVERIFY(!window.isEmpty());
    const QSize own = geometryOf(window).size();
    const int menuBarHeight = own.height() - clientHeight;
    QVERIFY(menuBarHeight > 0);

    // Each time the window has answered, it is forced again, as an insisting window manager
    // would.
    for (int i = 0; i < times; ++i) {
        // Once xdotool has ended, the server has made the change (not waited for with --sync:
        // the launcher may have answered it before xdotool looks).
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), window, QString::number(forced.width()),
             QString::number(forced.height())});
        QSize now;
        QVERIFY2(waitFor([&] {
                     now = geometryOf(window).size();
                     // Smaller, the controls are cut off: only the size back will do.
                     return now == own ||
                            (now.expandedTo(own) == now &&
                             besideIsWindowColour(window, menuBarHeight, own.width()));
                 }),
                 qPrintable(QStringLiteral("forced %1 times, the window stayed %2x%3 with other "
                                           "colours beside its client area")
                                .arg(i + 1)
                                .arg(now.width())
                                .arg(now.height())));
    }
}

QTEST_MAIN(ProgramFixedSizeTest)
#include "program_fixed_size_test.moc"
