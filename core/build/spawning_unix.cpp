/*
 * Prepares what posix_spawn needs around a start: attributes for detached programs, file actions
 * for user programs and compilers, and small descriptor helpers. File actions run in the child in
 * the order they were added, so redirections go in before everything from 3 up is closed. Where
 * the C library cannot change the child's folder, the launcher changes its own instead; that
 * folder belongs to the whole process, so an object that moved it should live only around the
 * spawn.
 */
#include "spawning_unix.h"

#include "process_start.h"

#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const posix_spawnattr_t& detachedSpawnAttributes() {
    static const posix_spawnattr_t attributes = [] {
        posix_spawnattr_t made;
        posix_spawnattr_init(&made);
        // Every signal at its default, whatever the launcher and its parents ignored or caught.
        sigset_t allSignals;
        sigfillset(&allSignals);
        sigset_t noSignals;
        sigemptyset(&noSignals);
        posix_spawnattr_setsigdefault(&made, &allSignals);
        posix_spawnattr_setsigmask(&made, &noSignals);
        // A session of its own: the program outlives the launcher and its terminal. Where the
        // C library has no such flag, a process group of its own keeps the terminal's keys
        // off it.
#if ZANDRELL_HAVE_SPAWN_SETSID
        const short ownSession = POSIX_SPAWN_SETSID;
#else
        const short ownSession = POSIX_SPAWN_SETPGROUP;
        // Group 0 stands for the child's own process number, so the child leads a new group.
        posix_spawnattr_setpgroup(&made, 0);
#endif
        // The signal sets and the group have no effect unless their flags are set here.
        posix_spawnattr_setflags(
            &made, static_cast<short>(ownSession | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
        return made;
    }();
    return attributes;
}

UserProgramFileActions::~UserProgramFileActions() {
    if (savedFolder_ >= 0) {
        [[maybe_unused]] const int back = ::fchdir(savedFolder_);
        ::close(savedFolder_);
    }
    posix_spawn_file_actions_destroy(&actions_);
}

void UserProgramFileActions::closeTheRestAndEnter(const QByteArray& folder) {
#if ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    if (folder.isEmpty())
        return;
#if ZANDRELL_HAVE_SPAWN_ADDCHDIR
    posix_spawn_file_actions_addchdir_np(&actions_, folder.constData());
#else
    // Kept as an open descriptor, the old folder can be returned to with fchdir even if it is
    // renamed meanwhile.
    savedFolder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(folder.constData()) != 0) {
        ::close(savedFolder_);
        // The launcher has not moved, so -1 leaves the destructor nothing to undo.
        savedFolder_ = -1;
    }
#endif
}

CompilerFileActions::~CompilerFileActions() {
    destroy();
}

void CompilerFileActions::destroy() {
    // Both make() and the destructor come through here; made_ keeps actions from being destroyed
    // before they are initialised, or twice.
    if (made_)
        posix_spawn_file_actions_destroy(&actions_);
    made_ = false;
}

void CompilerFileActions::make(int outputWriteEnd, const QByteArray& folder) {
    destroy();
    posix_spawn_file_actions_init(&actions_);
    made_ = true;
    outputWriteEnd_ = outputWriteEnd;
    folder_ = folder;
    // The copies at 1 and 2 do not take over close-on-exec, so they survive the exec even when the
    // pipe's own end is marked.
    posix_spawn_file_actions_adddup2(&actions_, outputWriteEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, outputWriteEnd, STDERR_FILENO);
#if ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
#if ZANDRELL_HAVE_SPAWN_ADDCHDIR
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions_, folder.constData());
#endif
}

CompilerFileActions::FolderEntered::FolderEntered(
    [[maybe_unused]] const CompilerFileActions& actions) {
#if !ZANDRELL_HAVE_SPAWN_ADDCHDIR
    if (actions.folder_.isEmpty())
        return;
    savedFolder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(actions.folder_.constData()) != 0) {
        ::close(savedFolder_);
        savedFolder_ = -1;
    }
#endif
}

CompilerFileActions::FolderEntered::~FolderEntered() {
    if (savedFolder_ >= 0) {
        [[maybe_unused]] const int back = ::fchdir(savedFolder_);
        ::close(savedFolder_);
    }
}

void closeInheritedDescriptorsOnExec() {
    if (ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM)
        return;
    DIR* folder = ::opendir("/dev/fd");
    if (!folder)
        return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        // The listing's own descriptor is left out, as closedir ends it; "." and ".." read as 0
        // through atoi and drop out too.
        if (fd > 2 && fd != own && entry->d_name[0] != '.')
            setCloseOnExec(fd);
    }
    ::closedir(folder);
}

void setCloseOnExec(int fd) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool isFolder(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString cannotStart(const QString& program, int error) {
    // Both values go in with one arg call, so a "%2" inside the program's path is not replaced.
    return QStringLiteral("Cannot start \"%1\": %2.")
        .arg(QDir::toNativeSeparators(program), QString::fromLocal8Bit(std::strerror(error)));
}

void reserveStandardDescriptors() {
    // A launcher started with 0, 1 or 2 closed would hand out those numbers to the next files
    // it opens, and its messages and the compiler's input would land in them.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            // Descriptors are filled from 0 up and open takes the lowest free number: with 0 and 2
            // closed, the first open gives 0 and the second gives 2, and dup2 is not needed.
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}
