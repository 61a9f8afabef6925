#include "guarded_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

bool failWithErrno(QString* error) {
    return fail(error, systemReason(errno));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now, for the close's own error (a write that the system reports only then).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const QByteArray& content, off_t offset) {
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t count =
            ::pwrite(fd, content.constData() + done, static_cast<size_t>(content.size() - done),
                     offset + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

// From the program's start on (before any window), writing past the process's file size
// limit fails with EFBIG, which a save reports; else the system would end the program with
// SIGXFSZ in the middle of a save, or of a message to a standard error that is a file. The
// compiler is started with the default again.
[[maybe_unused]] const bool fileSizeSignalIgnored = [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGXFSZ, &action, nullptr) == 0;
}();

bool exceedsFileSizeLimit(qsizetype size) {
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           static_cast<rlim_t>(size) > limit.rlim_cur;
}

// Gives `to` the extended attributes of `from`, the ACL among them.
bool copyExtendedAttributes(int from, int to) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    QByteArray names(size, '\0');
    size = flistxattr(from, names.data(), names.size());
    if (size < 0)
        return false;
    names.truncate(size);
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t valueSize = fgetxattr(from, name.constData(), nullptr, 0);
        if (valueSize < 0)
            return false;
        QByteArray value(valueSize, '\0');
        if (fgetxattr(from, name.constData(), value.data(), value.size()) != valueSize ||
            fsetxattr(to, name.constData(), value.constData(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

enum class Replaced { Done, Failed, NotPossible };

} // namespace

GuardedFile::GuardedFile(QString path)
    : path_(std::move(path)) {}

GuardedFile::~GuardedFile() {
    if (folder_ >= 0)
        ::close(folder_);
}

namespace {

bool openFolder(const QString& path, int* folder, QString* error) {
    if (*folder >= 0)
        return true;
    const QByteArray name = QFile::encodeName(QFileInfo(path).absolutePath());
    *folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*folder >= 0)
        return true;
    return fail(error, errno == ENOENT ? QString::fromLatin1(fileMissing) : systemReason(errno));
}

QByteArray fileName(const QString& path) {
    return QFile::encodeName(QFileInfo(path).fileName());
}

// Writes a new file beside the old one and renames it over it. `old` is the old file's
// status, or null when there is none.
QByteArray temporaryName(const QByteArray& name) {
    return "." + name + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// A new file in the folder with no name yet, where the system makes such files (Linux), so
// that a save cut short leaves nothing behind; else invalid, with errno saying why.
int openUnnamed(int folder, mode_t mode) {
#if defined(O_TMPFILE)
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (canName) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
#endif
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
}

// Names a file made by openUnnamed: a moment before it takes the old file's place.
bool giveName(int fd, int folder, const QByteArray& name, QByteArray* temporary) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = temporaryName(name);
        if (::linkat(AT_FDCWD, self.constData(), folder, temporary->constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    temporary->clear();
    return false;
}

// Writes a new file beside the old one and renames it over it. `old` is the old file's
// status, or null when there is none.
Replaced replace(int folder, const QByteArray& name, const QByteArray& content,
                 const struct stat* old, QString* error) {
    // Private until it has the old file's identity.
    const mode_t mode = old ? 0600 : 0666;
    Descriptor file(openUnnamed(folder, mode));
    QByteArray temporary;
    for (int attempt = 0;
         attempt < 100 && !file.isOpen() && errno != EACCES && errno != EPERM && errno != EROFS;
         ++attempt) {
        temporary = temporaryName(name);
        file.reset(
            ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!file.isOpen() && errno != EEXIST)
            break;
    }
    if (!file.isOpen()) {
        // The folder takes no new file: the old one can still be rewritten where it stands.
        if (old && (errno == EACCES || errno == EPERM || errno == EROFS))
            return Replaced::NotPossible;
        failWithErrno(error);
        return Replaced::Failed;
    }
    const auto discard = [&](Replaced outcome) {
        const int reason = errno;
        if (!temporary.isEmpty())
            ::unlinkat(folder, temporary.constData(), 0);
        errno = reason;
        return outcome;
    };
    if (!writeAll(file.get(), content, 0)) {
        failWithErrno(error);
        return discard(Replaced::Failed);
    }
    if (old) {
        const Descriptor oldFile(
            ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        const bool kept = oldFile.isOpen() &&
                          ((old->st_uid == geteuid() && old->st_gid == getegid()) ||
                           ::fchown(file.get(), old->st_uid, old->st_gid) == 0) &&
                          copyExtendedAttributes(oldFile.get(), file.get()) &&
                          // After the owner: a change of owner clears the set-id bits.
                          ::fchmod(file.get(), old->st_mode & 07777) == 0;
        if (!kept)
            return discard(Replaced::NotPossible);
    }
    if (::fsync(file.get()) != 0 ||
        (temporary.isEmpty() && !giveName(file.get(), folder, name, &temporary)) || !file.close()) {
        failWithErrno(error);
        return discard(Replaced::Failed);
    }
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        failWithErrno(error);
        return discard(Replaced::Failed);
    }
    ::fsync(folder); // the rename itself on disk; the file is whole either way
    return Replaced::Done;
}

// Rewrites the file where it stands. At every moment it holds the old content, or the new
// content followed by the rest of the old (which the reader never reaches: the new content
// ends with a line break), or the new content alone.
bool rewriteInPlace(int folder, const QByteArray& name, const QByteArray& content, QString* error) {
    Descriptor file(
        ::openat(folder, name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen() && errno == EACCES)
        return fail(error,
                    QStringLiteral("the file may not be written (%1)").arg(systemReason(errno)));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0)
        return failWithErrno(error);
    if (!S_ISREG(status.st_mode))
        return fail(error, QStringLiteral("it is not a regular file"));
    const auto size = static_cast<off_t>(content.size());
#if defined(__linux__)
    // Room for the longer file first, so that the write cannot stop half way for want of it.
    if (size > status.st_size && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
        return failWithErrno(error);
#endif
    if (!writeAll(file.get(), content, 0))
        return failWithErrno(error);
    if (size < status.st_size && ::ftruncate(file.get(), size) != 0)
        return failWithErrno(error);
    if (::fsync(file.get()) != 0 || !file.close())
        return failWithErrno(error);
    return true;
}

} // namespace

std::optional<QByteArray> GuardedFile::read(qsizetype limit, QString* error) {
    if (!openFolder(path_, &folder_, error))
        return std::nullopt;
    // Without blocking: opening a named pipe would wait for a writer that never comes.
    const Descriptor file(::openat(folder_, fileName(path_).constData(),
                                   O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen()) {
        fail(error, errno == ENOENT ? QString::fromLatin1(fileMissing) : systemReason(errno));
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        failWithErrno(error);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        fail(error, QStringLiteral("it is not a regular file"));
        return std::nullopt;
    }
    // Room for the file as it is now and a byte more, which tells a file over the limit; grown
    // if it grows meanwhile. What is kept holds no more than what was read: the launcher keeps
    // the last content it read for the whole run.
    const qsizetype room = std::min<qsizetype>(limit + 1, qsizetype(status.st_size) + 1);
    QByteArray content(std::max<qsizetype>(room, 1), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == content.size()) {
            if (content.size() > limit)
                break;
            content.resize(std::min<qsizetype>(limit + 1, content.size() * 2));
        }
        const ssize_t count =
            ::read(file.get(), content.data() + done, static_cast<size_t>(content.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            failWithErrno(error);
            return std::nullopt;
        }
        if (count == 0)
            break;
        done += count;
    }
    content.truncate(done);
    content.squeeze();
    return content;
}

bool GuardedFile::write(const QByteArray& content, QString* error) {
    if (!openFolder(path_, &folder_, error))
        return false;
    const QByteArray name = fileName(path_);

    struct stat link {};
    if (::fstatat(folder_, name.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return failWithErrno(error);
        return replace(folder_, name, content, nullptr, error) == Replaced::Done;
    }
    struct stat file {};
    if (::fstatat(folder_, name.constData(), &file, 0) != 0)
        return failWithErrno(error);
    if (!S_ISREG(file.st_mode))
        return fail(error, QStringLiteral("it is not a regular file"));
    // A file the user made read-only stays as it is, even where the folder would let us
    // replace it (and even for an administrator, as on Windows).
    if (!(file.st_mode & S_IWUSR))
        return fail(error, QStringLiteral("the file is read-only"));
    if (exceedsFileSizeLimit(content.size()))
        return fail(error, systemReason(EFBIG));

    // A link, or a file with other names, is rewritten where it stands: a new file would
    // take the name alone.
    if (S_ISREG(link.st_mode) && link.st_nlink == 1) {
        switch (replace(folder_, name, content, &link, error)) {
        case Replaced::Done:
            return true;
        case Replaced::Failed:
            return false;
        case Replaced::NotPossible:
            break;
        }
    }
    return rewriteInPlace(folder_, name, content, error);
}

namespace {

QByteArray identityOf(const struct stat& status) {
    return QByteArray::number(quint64(status.st_dev)) + ':' +
           QByteArray::number(quint64(status.st_ino));
}

} // namespace

bool GuardedFile::writeOwn(const QByteArray& content, QString* error) {
    if (!openFolder(path_, &folder_, error))
        return false;
    const QByteArray name = fileName(path_);
    struct stat link {};
    if (::fstatat(folder_, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only the file made here is replaced, and by a rename, which never follows a link.
        if (madeIdentity_.isEmpty() || identityOf(link) != madeIdentity_ ||
            !S_ISREG(link.st_mode) || link.st_nlink != 1)
            return fail(error, QString::fromLatin1(fileTaken));
        if (replace(folder_, name, content, &link, error) != Replaced::Done)
            return false;
    } else {
        if (errno != ENOENT)
            return failWithErrno(error);
        // Made anew, or not at all: a link or a file put there meanwhile is left alone.
        Descriptor file(::openat(folder_, name.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.isOpen())
            return errno == EEXIST ? fail(error, QString::fromLatin1(fileTaken))
                                   : failWithErrno(error);
        if (!writeAll(file.get(), content, 0) || ::fsync(file.get()) != 0 || !file.close()) {
            const int reason = errno;
            ::unlinkat(folder_, name.constData(), 0);
            errno = reason;
            return failWithErrno(error);
        }
    }
    if (::fstatat(folder_, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0)
        madeIdentity_ = identityOf(link);
    return true;
}
