// The yardstick of the language server's memory: a Qt core process that only waits.
#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return QCoreApplication::exec();
}
