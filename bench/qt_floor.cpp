// What Qt itself adds to a key press: a Qt program that grabs F5 and on each press starts the
// program given as the launcher does (bench::LauncherSpawn, its output read on the GUI
// thread), and does nothing else.
//   bench_qt_floor --qt-connection PROGRAM [ARGUMENTS...]
//       the grab on Qt's own X connection, the press seen by a native event filter (Qt reads
//       X events on a thread of its own and hands them to the GUI thread)
//   bench_qt_floor --own-connection PROGRAM [ARGUMENTS...]
//       the grab on a second X connection whose socket the GUI thread watches itself
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "grab_key.h"
#include "launcher_spawn.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

char** command = nullptr;

void launch() {
    static bench::LauncherSpawn spawn;
    const int output = spawn.start(command, environ);
    if (output < 0)
        return;
    auto* notifier = new QSocketNotifier(output, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier, output] {
        if (!bench::drainOutput(output))
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        close(output);
    });
}

class KeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_KEY_PRESS) {
            launch();
            return true;
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_qt_floor --qt-connection|--own-connection PROGRAM "
                             "[ARGUMENTS...]\n");
        return 2;
    }
    const bool ownConnection = std::strcmp(argv[1], "--own-connection") == 0;
    command = argv + 2;
    struct sigaction reap {};
    reap.sa_handler = SIG_IGN;
    reap.sa_flags = SA_NOCLDWAIT;
    sigaction(SIGCHLD, &reap, nullptr);

    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    KeyFilter filter;
    xcb_connection_t* connection = nullptr;
    if (ownConnection) {
        connection = xcb_connect(nullptr, nullptr);
    } else {
        auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
        connection = x11 ? x11->connection() : nullptr;
    }
    if (!connection || xcb_connection_has_error(connection) ||
        !bench::grabFunctionKey(connection)) {
        std::fprintf(stderr, "bench_qt_floor: cannot grab F5\n");
        return 1;
    }
    if (!ownConnection) {
        app.installNativeEventFilter(&filter);
        return QGuiApplication::exec();
    }
    QSocketNotifier notifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [connection] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                launch();
            std::free(event);
        }
    });
    return QGuiApplication::exec();
}
