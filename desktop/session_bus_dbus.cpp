#include "session_bus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An address value with D-Bus's %XX escapes undone.
QByteArray unescaped(const QByteArray& value) {
    return QByteArray::fromPercentEncoding(value);
}

// Connects to one "unix:path=..." or "unix:abstract=..." address. -1 when this address
// cannot be reached (the D-Bus library then fails as quickly) or is of another kind.
int connectTo(const QByteArray& address) {
    if (!address.startsWith("unix:"))
        return -1;
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    socklen_t length = 0;
    for (const QByteArray& pair : address.mid(5).split(',')) {
        const QByteArray key = pair.left(pair.indexOf('='));
        const QByteArray value = unescaped(pair.mid(pair.indexOf('=') + 1));
        if (value.size() >= qsizetype(sizeof socketAddress.sun_path) - 1)
            continue;
        if (key == "path") {
            std::memcpy(socketAddress.sun_path, value.constData(), size_t(value.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(value.size()) + 1);
        } else if (key == "runtime" && value == "yes") {
            return connectTo("unix:path=" + qgetenv("XDG_RUNTIME_DIR") + "/bus");
        } else if (key == "abstract") {
            std::memcpy(socketAddress.sun_path + 1, value.constData(), size_t(value.size()));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(value.size()));
        }
    }
    if (length == 0)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0 &&
        errno != EINPROGRESS && errno != EAGAIN) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The addresses the D-Bus library tries for the session bus, in its order.
QList<QByteArray> sessionBusAddresses() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return qgetenv("DBUS_SESSION_BUS_ADDRESS").split(';');
    const QByteArray runtimeBus = qgetenv("XDG_RUNTIME_DIR") + "/bus";
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") &&
        QFile::exists(QFile::decodeName(runtimeBus)))
        return {"unix:path=" + runtimeBus};
    return {};
}

// A bus daemon answers the first line of the authentication at once; one that is stopped
// accepts the connection and says nothing.
bool answers(int fd) {
    static constexpr char hello[] = "\0AUTH\r\n";
    const QDeadlineTimer deadline(sessionBusTimeoutMs);
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, int(deadline.remainingTime())) != 1 || !(ready.revents & POLLOUT))
        return false;
    if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) != ssize_t(sizeof hello - 1))
        return true; // a broken connection fails quickly in the library too
    ready = {fd, POLLIN, 0};
    while (::poll(&ready, 1, int(deadline.remainingTime())) < 0 && errno == EINTR) {
    }
    return ready.revents != 0;
}

// True when the first session-bus address that takes a connection does not answer.
bool sessionBusIsSilent() {
    for (const QByteArray& address : sessionBusAddresses()) {
        const int fd = connectTo(address);
        if (fd < 0) {
            if (address.startsWith("unix:"))
                continue; // the library goes on to the next address
            return false; // another kind of transport: left to the library
        }
        const bool answering = answers(fd);
        ::close(fd);
        return !answering;
    }
    return false;
}

} // namespace

void avoidUnansweringSessionBus() {
    if (!sessionBusIsSilent())
        return;
    // The toolkit makes its session-bus connection once and keeps it, connected or not: made
    // now against an address that fails at once, it is a failed one for the whole run.
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QDBusConnection::sessionBus();
    if (wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
