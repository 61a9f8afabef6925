// The yardstick for memory and start time: a bare Qt Widgets window of the launcher's size.
//   bench_bare_qt            an empty window
//   bench_bare_qt --text     the same with one line of text in a label, which brings in the
//                            font machinery that any window with text pays for
//   bench_bare_qt --fonts    the same with one line in each of the three fonts the launcher's
//                            window shows: "Courier New", "Courier" and the desktop's own
//                            (its path boxes and menus), each looked up and shaped apart
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool withText = argc > 1 && qstrcmp(argv[1], "--text") == 0;
    const bool withFonts = argc > 1 && qstrcmp(argv[1], "--fonts") == 0;
    QWidget window;
    window.setWindowTitle(withFonts  ? QStringLiteral("Bare Qt with three fonts")
                          : withText ? QStringLiteral("Bare Qt with text")
                                     : QStringLiteral("Bare Qt"));
    window.setFixedSize(324, 165);
    if (withText || withFonts) {
        auto* label = new QLabel(QStringLiteral("Blitzcc Path Configuration"), &window);
        label->setFont(QFont(QStringLiteral("Courier New"), 10));
        label->move(52, 4);
    }
    if (withFonts) {
        auto* courier = new QLabel(QStringLiteral("B2D: "), &window);
        courier->setFont(QFont(QStringLiteral("Courier"), 10));
        courier->move(12, 28);
        auto* desktop = new QLabel(QStringLiteral("/home/me/game.bb"), &window);
        desktop->move(48, 28);
    }
    window.show();
    return QApplication::exec();
}
