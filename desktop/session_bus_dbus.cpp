#include "session_bus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class BusAnswer { unreachable, silent, answering };

// The socket address of one "unix:path=...", "unix:abstract=..." or "unix:runtime=yes"
// address; a zero length for anything else.
socklen_t socketAddressOf(const QByteArray& address, sockaddr_un& socketAddress) {
    socketAddress = {};
    socketAddress.sun_family = AF_UNIX;
    if (!address.startsWith("unix:"))
        return 0;
    const qsizetype room = qsizetype(sizeof socketAddress.sun_path) - 1;
    for (const QByteArray& pair : address.mid(5).split(',')) {
        const QByteArray key = pair.left(pair.indexOf('='));
        QByteArray value = QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
        if (key == "runtime" && value == "yes") {
            value = qgetenv("XDG_RUNTIME_DIR") + "/bus";
        } else if (key != "path" && key != "abstract") {
            continue;
        }
        if (value.size() >= room)
            return 0;
        // An abstract name starts with a NUL in place of the file name's first byte.
        const std::size_t offset = key == "abstract" ? 1 : 0;
        std::memcpy(socketAddress.sun_path + offset, value.constData(), std::size_t(value.size()));
        return socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(value.size()) +
                         (offset ? 0 : 1));
    }
    return 0;
}

// A bus daemon answers the first line of the authentication at once; one that is stopped
// takes the connection (or lets it wait in its queue) and says nothing.
BusAnswer answerAt(const QByteArray& address) {
    sockaddr_un socketAddress;
    const socklen_t length = socketAddressOf(address, socketAddress);
    if (length == 0)
        return BusAnswer::unreachable;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return BusAnswer::unreachable;
    BusAnswer answer = BusAnswer::silent;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
        // A full queue of connections not taken: the library's own connect would wait.
        if (errno != EAGAIN)
            answer = BusAnswer::unreachable;
    } else {
        static constexpr char hello[] = "\0AUTH\r\n";
        if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) != ssize_t(sizeof hello - 1)) {
            answer = BusAnswer::answering; // a broken connection fails quickly in the library too
        } else {
            const QDeadlineTimer deadline(sessionBusTimeoutMs);
            pollfd ready{fd, POLLIN, 0};
            int polled;
            while ((polled = ::poll(&ready, 1, int(deadline.remainingTime()))) < 0 &&
                   errno == EINTR) {
            }
            if (polled > 0)
                answer = BusAnswer::answering;
        }
    }
    ::close(fd);
    return answer;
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

// True when the first of `addresses` that takes a connection does not answer. Other
// kinds of transport than local sockets are left to the library.
bool sessionBusIsSilent(const QList<QByteArray>& addresses) {
    for (const QByteArray& address : addresses) {
        if (!address.startsWith("unix:"))
            return false;
        const BusAnswer answer = answerAt(address);
        if (answer != BusAnswer::unreachable)
            return answer == BusAnswer::silent;
        // The library goes on to the next address.
    }
    return false;
}

// The address the toolkit was pointed away from, while it is; none otherwise.
struct HeldAddress {
    bool wasSet = false;
    QByteArray address;
};
std::optional<HeldAddress>& held() {
    static std::optional<HeldAddress> address;
    return address;
}

} // namespace

void keepToolkitOffSilentSessionBus() {
    const QList<QByteArray> addresses = sessionBusAddresses();
    if (addresses.isEmpty() || !addresses.constFirst().startsWith("unix:") ||
        !sessionBusIsSilent(addresses))
        return;
    // The toolkit makes its session-bus connection once and keeps it, connected or not: made
    // against an address that fails at once, it is a failed one for the whole run.
    held() = HeldAddress{qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                         qgetenv("DBUS_SESSION_BUS_ADDRESS")};
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void restoreSessionBusAddress() {
    if (!held())
        return;
    // Older toolkits connect only on first use: that connection, too, is made failed now.
    QDBusConnection::sessionBus();
    if (held()->wasSet)
        qputenv("DBUS_SESSION_BUS_ADDRESS", held()->address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    held().reset();
}
