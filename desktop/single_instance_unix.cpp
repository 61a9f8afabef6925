// The lock is an flock() on a file in the user's runtime folder: the kernel drops it with
// the process, so a killed launcher leaves nothing that blocks. The socket lies beside it.
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

bool isOwnPrivateFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// $XDG_RUNTIME_DIR, or a folder of the user's own in the temporary folder: a place no
// other user can put a file in.
QString runtimeFolder(QString* error) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isOwnPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("zandrell-%1").arg(::geteuid()));
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make %1: %2")
                     .arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    if (!isOwnPrivateFolder(path)) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(own);
        return {};
    }
    return own;
}

// ":0.1" names screen 1 of display ":0".
QString withoutScreenNumber(QString display) {
    qsizetype digits = display.size();
    while (digits > 0 && display.at(digits - 1) >= u'0' && display.at(digits - 1) <= u'9')
        --digits;
    if (digits < display.size() && digits > 0 && display.at(digits - 1) == u'.')
        display.truncate(digits - 1);
    return display;
}

} // namespace

namespace instance_platform {

QString instanceName() {
    QString display;
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    else if (QGuiApplication::platformName() == QLatin1String("xcb"))
        // One launcher per X display, whichever of its screens it opens on.
        display = withoutScreenNumber(qEnvironmentVariable("DISPLAY"));
    if (display.isEmpty())
        display = QGuiApplication::platformName();
    // Plain loops rather than regular expressions: this runs before the window first shows.
    for (QChar& c : display) {
        const bool kept = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        if (!kept)
            c = u'_';
    }
    return QStringLiteral("zandrell-%1-%2").arg(::geteuid()).arg(display);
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
    const QString folder = runtimeFolder(&error);
    return QDir(folder.isEmpty() ? QDir::tempPath() : folder)
        .filePath(name + QStringLiteral(".socket"));
}

void letOtherTakeFocus() {
    // X11 and Wayland let the window manager decide; nothing to lend.
}

} // namespace instance_platform
