// The lock is an flock() on a file in a folder that only this user can write in: the user's
// runtime folder ($XDG_RUNTIME_DIR), or one in the user's cache folder where there is none.
// The kernel drops the lock with the process, so a killed launcher leaves nothing that
// blocks. The socket lies beside it, taken with an accept loop of the launcher's own.
#include "single_instance.h"

#include "user_folders.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class FlockLock : public InstanceLock {
public:
    explicit FlockLock(int fd)
        : fd_(fd) {}
    ~FlockLock() override { ::close(fd_); }
    FlockLock(const FlockLock&) = delete;
    FlockLock& operator=(const FlockLock&) = delete;

private:
    int fd_;
};

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Another user can neither put a file in this folder nor move it away: it is this user's
// own, no one else may write in it, and every folder above it is this user's or root's and
// closed to others (or sticky, as /tmp is, where no one moves another's folder).
bool isPrivateFolder(const QString& folder, QString* why) {
    const uid_t user = ::geteuid();
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (info.st_uid != user || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return false;
    }
    for (QString above = QFileInfo(folder).path();; above = QFileInfo(above).path()) {
        if (::stat(QFile::encodeName(above).constData(), &info) != 0 ||
            (info.st_uid != user && info.st_uid != 0) ||
            ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)) {
            *why = QStringLiteral("another user may change %1, which holds %2").arg(above, folder);
            return false;
        }
        if (above == QFileInfo(above).path())
            return true;
    }
}

// Makes the folder and any missing above it, each closed to other users.
bool makePrivateFolder(const QString& folder, QString* why) {
    QString made;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        made += u'/' + part;
        if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST) {
            *why = QStringLiteral("cannot make %1: %2").arg(made, reason(errno));
            return false;
        }
    }
    return true;
}

// $XDG_RUNTIME_DIR where it is private; else a folder in the user's cache folder, one per
// machine, as a home folder may be shared by several. Never one that another user could
// make first, such as a name in /tmp.
QString runtimeFolder(QString* error) {
    QString why;
    const QString runtime = userRuntimeFolder();
    if (!runtime.isEmpty() && isPrivateFolder(runtime, &why))
        return runtime;
    QString machine = QSysInfo::machineHostName();
    for (QChar& c : machine) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!plain)
            c = u'_';
    }
    const QString own =
        QDir(userCacheFolder()).filePath(QStringLiteral("zandrell/run-%1").arg(machine));
    if (!QDir::isAbsolutePath(own))
        why = QStringLiteral("the home folder %1 is not an absolute path").arg(QDir::homePath());
    if (!why.isEmpty() || !makePrivateFolder(own, &why) || !isPrivateFolder(own, &why)) {
        *error = runtime.isEmpty()
                     ? QStringLiteral("there is no XDG_RUNTIME_DIR, and %1").arg(why)
                     : QStringLiteral("XDG_RUNTIME_DIR is not private, and %1").arg(why);
        return {};
    }
    return own;
}

// Takes the connections of later starts from the listening socket itself, so that a
// failed accept (no descriptor left) never closes it.
class SocketListener : public instance_platform::Listener {
public:
    SocketListener(int fd, QByteArray path, std::function<bool()> freeDescriptor)
        : fd_(fd)
        , path_(std::move(path))
        , freeDescriptor_(std::move(freeDescriptor))
        , notifier_(fd, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, &SocketListener::acceptWaiting);
        retry_.setSingleShot(true);
        retry_.setInterval(200);
        connect(&retry_, &QTimer::timeout, this, [this] {
            notifier_.setEnabled(true);
            acceptWaiting();
        });
    }
    ~SocketListener() override {
        ::close(fd_);
        ::unlink(path_.constData());
    }
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

private:
    void acceptWaiting() {
        // A few at a time, so that the connections taken are read in between.
        for (int taken = 0; taken < 16;) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                ++taken;
                auto* socket = new QLocalSocket;
                if (socket->setSocketDescriptor(fd)) {
                    emit connected(socket);
                } else {
                    ::close(fd);
                    delete socket;
                }
                continue;
            }
            const int cause = errno;
            if (cause == EINTR || cause == ECONNABORTED)
                continue;
            if (cause == EAGAIN || cause == EWOULDBLOCK)
                return;
            if ((cause == EMFILE || cause == ENFILE) && freeDescriptor_ && freeDescriptor_())
                continue;
            // Nothing to free, or the system short of memory: the connection waits in the
            // queue, and is taken a moment later.
            notifier_.setEnabled(false);
            retry_.start();
            return;
        }
    }

    int fd_;
    QByteArray path_;
    std::function<bool()> freeDescriptor_;
    QSocketNotifier notifier_;
    QTimer retry_;
};

// ":0.1" names screen 1 of display ":0".
QString withoutScreenNumber(QString display) {
    qsizetype digits = display.size();
    while (digits > 0 && display.at(digits - 1) >= u'0' && display.at(digits - 1) <= u'9')
        --digits;
    if (digits < display.size() && digits > 0 && display.at(digits - 1) == u'.')
        display.truncate(digits - 1);
    return display;
}

// The launcher's name on the toolkit's platform `platform`.
QString instanceNameOn(const QString& platform) {
    QString display;
    if (platform == QLatin1String("wayland"))
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    else if (platform == QLatin1String("xcb"))
        // One launcher per X display, whichever of its screens it opens on.
        display = withoutScreenNumber(qEnvironmentVariable("DISPLAY"));
    if (display.isEmpty())
        display = platform;
    // Plain loops rather than regular expressions: this runs before the window first shows.
    for (QChar& c : display) {
        const bool kept = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!kept)
            c = u'_';
    }
    return QStringLiteral("zandrell-%1-%2").arg(::geteuid()).arg(display);
}

} // namespace

namespace instance_platform {

QString instanceName() {
    return instanceNameOn(QGuiApplication::platformName());
}

QStringList instanceNamesFromEnvironment() {
    // The toolkit's own choice, as it makes it: the one asked for, else Wayland in a Wayland
    // session, then X11 where there is a display.
    const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0);
    QStringList platforms;
    if (!asked.isEmpty()) {
        platforms << asked;
    } else {
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
            qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
            platforms << QStringLiteral("wayland");
        if (qEnvironmentVariableIsSet("DISPLAY"))
            platforms << QStringLiteral("xcb");
    }
    QStringList names;
    for (const QString& platform : platforms)
        names << instanceNameOn(platform);
    return names;
}

std::unique_ptr<InstanceLock> tryLock(const QString& name, QString* error) {
    const QString folder = runtimeFolder(error);
    if (folder.isEmpty())
        return nullptr;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".lock"));
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause != EWOULDBLOCK)
            *error = QStringLiteral("cannot lock %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(cause)));
        return nullptr;
    }
    return std::make_unique<FlockLock>(fd);
}

QString serverName(const QString& name) {
    QString error;
    return QDir(runtimeFolder(&error)).filePath(name + QStringLiteral(".socket"));
}

void letOtherTakeFocus() {
    // X11 and Wayland let the window manager decide; nothing to lend.
}

std::unique_ptr<Listener> listen(const QString& serverName, std::function<bool()> freeDescriptor,
                                 QString* error) {
    const QByteArray path = QFile::encodeName(serverName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("the path %1 is too long for a socket").arg(serverName);
        return nullptr;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = reason(errno);
        return nullptr;
    }
    // Holding the lock, this process is the only one that listens: a socket left under the
    // name was left by a launcher that has ended.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(serverName, reason(errno));
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketListener>(fd, path, std::move(freeDescriptor));
}

Reached connectToLauncher(QLocalSocket& socket, const QString& serverName, int timeoutMs,
                          QString*) {
    // The socket lies in a folder that only this user can write in: no one else can take it.
    socket.connectToServer(serverName);
    return socket.waitForConnected(timeoutMs) ? Reached::Launcher : Reached::NotListening;
}

} // namespace instance_platform
