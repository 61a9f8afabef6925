/*
 * A signal handler writes a byte into a process-wide socket pair; a notifier on the other end
 * reads it from the event loop and emits closeRequested().
 */
#include "session_end.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only hands the signal to the event loop: nothing else is safe in a signal handler.
void onTerminatingSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

SessionEndWatcher::SessionEndWatcher(QObject* parent)
    : QObject(parent) {
    // A later watcher reuses the pair. If none can be made, no handler is installed and the
    // signals act as before.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Takes up to 16 bytes at once: three signals that arrive before this read give one
        // closeRequested().
        [[maybe_unused]] const auto drained = ::read(signalPipe[1], bytes, sizeof bytes);
        emit closeRequested();
    });

    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

SessionEndWatcher::~SessionEndWatcher() {
    struct sigaction action {};
    // From here on, such a signal ends the process without closeRequested().
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}
