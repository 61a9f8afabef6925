// The yardstick for memory and start time: a bare Qt Widgets window of the launcher's size.
//   bench_bare_qt            an empty window
//   bench_bare_qt --text     the same with one line of text in a label, which brings in the
//                            font machinery that any window with text pays for
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool withText = argc > 1 && qstrcmp(argv[1], "--text") == 0;
    QWidget window;
    window.setWindowTitle(withText ? QStringLiteral("Bare Qt with text")
                                   : QStringLiteral("Bare Qt"));
    window.setFixedSize(324, 165);
    if (withText) {
        auto* label = new QLabel(QStringLiteral("Blitzcc Path Configuration"), &window);
        label->setFont(QFont(QStringLiteral("Courier New"), 10));
        label->move(52, 4);
    }
    window.show();
    return QApplication::exec();
}
