#include "lifecycle.h"
#include "main_window.h"
#include "process_start.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[]) {
    reserveStandardDescriptors();
    QApplication app(argc, argv);
    // The window hides in the notification area; only the shutdown sequence ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    Lifecycle lifecycle;
    QString error;
    if (!lifecycle.startUp(QCoreApplication::applicationDirPath(), &error)) {
        std::fprintf(stderr, "zandrell: %s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QStringLiteral("Zandrell"), error);
        return 1;
    }

    MainWindow window(lifecycle);
    window.show();
    return QApplication::exec();
}
