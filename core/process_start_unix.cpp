#include "process_start.h"

#include "compiler_run.h"
#include "output_keeper_unix.h"
#include "source_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const QString packagesForWine =
    QStringLiteral("dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386");

QString failure(const QString& program, int error) {
    return QStringLiteral("Cannot start \"%1\": %2.")
        .arg(QDir::toNativeSeparators(program), QString::fromLocal8Bit(std::strerror(error)));
}

// ---- Started compilers and their end ----------------------------------------------------

class PipeCompilerRun;

std::vector<PipeCompilerRun*>& liveRuns() {
    static std::vector<PipeCompilerRun*> runs;
    return runs;
}

int childEndedPipe[2] = {-1, -1};
struct sigaction previousChildAction {};

// Only hands the news to the event loop: nothing else is safe in a signal handler. A handler
// that was there before (the toolkit's, for its own processes) still hears of every end.
void onChildEnded(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(childEndedPipe[1], &byte, 1);
    errno = savedErrno;
    if (previousChildAction.sa_flags & SA_SIGINFO) {
        if (previousChildAction.sa_sigaction)
            previousChildAction.sa_sigaction(signal, info, context);
    } else if (previousChildAction.sa_handler != SIG_DFL &&
               previousChildAction.sa_handler != SIG_IGN) {
        previousChildAction.sa_handler(signal);
    }
}

void setCloseOnExec(int fd) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void reapEndedCompilers();

// Every compiler is reaped by its CompilerRun, so that none is left as a zombie and its
// exit status is known.
void watchChildEnds() {
    static const bool done = [] {
        if (::pipe(childEndedPipe) != 0)
            return false;
        for (const int fd : childEndedPipe) {
            setCloseOnExec(fd);
            setNonBlocking(fd);
        }
        auto* notifier = new QSocketNotifier(childEndedPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char bytes[64];
            while (::read(childEndedPipe[0], bytes, sizeof bytes) > 0) {
            }
            reapEndedCompilers();
        });
        struct sigaction action {};
        action.sa_sigaction = onChildEnded;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGCHLD, &action, &previousChildAction);
        return true;
    }();
    (void)done;
}

// ---- What the compiler inherits ----------------------------------------------------------

// Descriptors the launcher inherited without close-on-exec would pass on to every compiler.
// Where the spawn cannot close them itself, they are marked close-on-exec before each start.
void closeInheritedDescriptorsOnExec() {
    if (ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM)
        return;
    DIR* folder = ::opendir("/dev/fd");
    if (!folder)
        return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != own && entry->d_name[0] != '.')
            setCloseOnExec(fd);
    }
    ::closedir(folder);
}

// ---- Windows compilers through wine ------------------------------------------------------

bool isWindowsProgramName(const QString& program) {
    return program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) || isWindowsPath(program);
}

// The Unix folder of wine's drive C.
QString wineDriveC() {
    const QString drive = winePrefix() + QStringLiteral("/dosdevices/c:");
    const QString canonical = QFileInfo(drive).canonicalFilePath();
    return canonical.isEmpty() ? winePrefix() + QStringLiteral("/drive_c") : canonical;
}

// The machine a Windows program is built for, from its PE header; 0 when it is none.
quint16 peMachine(QFile& file) {
    const QByteArray dosHeader = file.read(64);
    if (dosHeader.size() < 64 || !dosHeader.startsWith("MZ"))
        return 0;
    quint32 peOffset = 0;
    std::memcpy(&peOffset, dosHeader.constData() + 60, 4);
    peOffset = qFromLittleEndian(peOffset);
    if (!file.seek(peOffset))
        return 0;
    const QByteArray peHeader = file.read(6);
    if (peHeader.size() < 6 || !peHeader.startsWith(QByteArray("PE\0\0", 4)))
        return 0;
    quint16 machine = 0;
    std::memcpy(&machine, peHeader.constData() + 4, 2);
    return qFromLittleEndian(machine);
}

constexpr quint16 peMachineI386 = 0x14c;

// A wine whose libraries hold only the 64-bit Windows side (Debian's wine64 without wine32)
// cannot start the 32-bit compilers. Other layouts are left for wine itself to judge.
bool wineLacks32Bit(const QString& wine) {
    const QString installed = QFileInfo(QFileInfo(wine).canonicalFilePath()).absolutePath();
    const QDir prefix(installed + QStringLiteral("/.."));
    bool has64 = false;
    bool has32 = false;
    for (const QString& lib : prefix.entryList({QStringLiteral("lib*")}, QDir::Dirs)) {
        QStringList wineFolders{prefix.filePath(lib + QStringLiteral("/wine"))};
        for (const QString& arch : QDir(prefix.filePath(lib)).entryList(QDir::Dirs))
            wineFolders << prefix.filePath(lib + u'/' + arch + QStringLiteral("/wine"));
        for (const QString& folder : wineFolders) {
            has64 = has64 || QFileInfo(folder + QStringLiteral("/x86_64-windows")).isDir();
            has32 = has32 || QFileInfo(folder + QStringLiteral("/i386-windows")).isDir();
        }
    }
    return has64 && !has32;
}

// Why wine cannot start `program` (the compiler as the user wrote it), or nothing.
std::optional<QString> wineRefusal(const QString& program, const QString& wine) {
    if (wine.isEmpty())
        return QStringLiteral("\"%1\" is a Windows program: running it needs wine, which is not "
                              "installed. Install it with:\n%2")
            .arg(program, packagesForWine);
    const QString file = isWindowsPath(program) ? unixPathOfWinePath(program) : program;
    if (file.isEmpty())
        return std::nullopt;
    const QFileInfo info(file);
    if (!info.exists())
        return failure(program, ENOENT);
    if (info.isDir())
        return failure(program, EISDIR);
    if (!info.isFile())
        return QStringLiteral("Cannot start \"%1\": it is not a regular file.").arg(program);
    QFile compiler(file);
    if (!compiler.open(QIODevice::ReadOnly))
        return failure(program, EACCES);
    const quint16 machine = peMachine(compiler);
    if (machine == 0)
        return QStringLiteral("Cannot start \"%1\": it is not a Windows program.").arg(program);
    if (machine == peMachineI386 && wineLacks32Bit(wine))
        return QStringLiteral("\"%1\" is a 32-bit Windows program, and the wine installed here "
                              "runs only 64-bit ones. Install 32-bit wine with:\n%2")
            .arg(program, packagesForWine);
    return std::nullopt;
}

// A compiler given without ".exe" may still be a Windows program.
bool startsLikeWindowsProgram(const QString& program) {
    QFile file(program);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

} // namespace

// ---- The compiler's output through a pipe ----------------------------------------------

namespace {

class PipeCompilerRun final : public CompilerRun {
public:
    PipeCompilerRun(pid_t pid, int outputFd, bool throughWine, const QString& wineDriveC)
        : CompilerRun(throughWine, wineDriveC)
        , pid_(pid)
        , outputFd_(outputFd) {
        notifier_ = new QSocketNotifier(outputFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &PipeCompilerRun::readOutput);
        liveRuns().push_back(this);
    }

    ~PipeCompilerRun() override {
        closeOutput();
        std::erase(liveRuns(), this);
    }

    // Collects the status of this compiler if it has ended.
    void reapIfEnded() {
        int status = 0;
        if (hasEnded() || ::waitpid(pid_, &status, WNOHANG) != pid_)
            return;
        // What the compiler wrote before it ended is in the pipe by now.
        if (outputFd_ >= 0)
            readOutput();
        markEnded(WIFEXITED(status) ? WEXITSTATUS(status) : 0,
                  WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        deleteWhenDone(outputFd_ < 0);
    }

private:
    void readOutput() {
        char buffer[16384];
        bool arrived = false;
        for (;;) {
            const ssize_t length = ::read(outputFd_, buffer, sizeof buffer);
            if (length > 0) {
                arrived = keepOutput(buffer, length) || arrived;
                continue;
            }
            if (length < 0 && errno == EINTR)
                continue;
            if (length == 0 || errno != EAGAIN)
                closeOutput();
            break;
        }
        if (arrived)
            emit outputArrived();
        deleteWhenDone(outputFd_ < 0);
    }

    void closeOutput() {
        if (outputFd_ < 0)
            return;
        delete notifier_;
        notifier_ = nullptr;
        ::close(outputFd_);
        outputFd_ = -1;
    }

    pid_t pid_;
    int outputFd_;
    QSocketNotifier* notifier_ = nullptr;
};

void reapEndedCompilers() {
    const std::vector<PipeCompilerRun*> runs = liveRuns();
    for (PipeCompilerRun* run : runs)
        run->reapIfEnded();
}

} // namespace

// ---- Starting ----------------------------------------------------------------------------

void reserveStandardDescriptors() {
    // A launcher started with 0, 1 or 2 closed would hand out those numbers to the next files
    // it opens, and its messages and the compiler's input would land in them.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
}

std::optional<QString> startCompiler(const LaunchCommand& command, CompilerRun** run) {
    if (run)
        *run = nullptr;
    watchChildEnds();
    reserveStandardDescriptors();
    closeInheritedDescriptorsOnExec();

    // The compilers are Windows programs: where wine is installed it runs them.
    QStringList commandLine{command.program};
    const bool throughWine =
        isWindowsProgramName(command.program) || startsLikeWindowsProgram(command.program);
    if (throughWine) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (const std::optional<QString> refusal = wineRefusal(command.program, wine))
            return refusal;
        commandLine.prepend(wine);
    }
    commandLine += command.arguments;

    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(commandLine.size()));
    for (const QString& part : commandLine)
        encoded.push_back(QFile::encodeName(part));
    std::vector<char*> argv;
    for (QByteArray& part : encoded)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> addedVariables;
    for (const QString& variable : command.environment)
        addedVariables.push_back(QFile::encodeName(variable));
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
        envp.push_back(*variable);
    for (QByteArray& variable : addedVariables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    QString workingFolder = command.workingFolder;
    if (isWindowsPath(workingFolder))
        workingFolder = unixPathOfWinePath(workingFolder);
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        workingFolder.clear();
    const QByteArray encodedFolder = QFile::encodeName(workingFolder);

    int output[2];
    if (::pipe(output) != 0)
        return failure(command.program, errno);
    setCloseOnExec(output[0]);
    setCloseOnExec(output[1]);
    setNonBlocking(output[0]);
    // Before the start, so that the compiler never has a moment with the launcher as its only
    // reader.
    keepOutputReadable(output[0]);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Every signal at its default, whatever the launcher and its parents ignored or caught.
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // A session of its own: the compiler outlives the launcher and its terminal. Where the
    // C library has no such flag, a process group of its own keeps the terminal's keys off it.
#if ZANDRELL_HAVE_SPAWN_SETSID
    const short ownSession = POSIX_SPAWN_SETSID;
#else
    const short ownSession = POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
#endif
    posix_spawnattr_setflags(&attributes, static_cast<short>(ownSession | POSIX_SPAWN_SETSIGDEF |
                                                             POSIX_SPAWN_SETSIGMASK));

    // Output and errors into the pipe; input stays the launcher's, never a closed descriptor.
    posix_spawn_file_actions_t fileActions;
    posix_spawn_file_actions_init(&fileActions);
    posix_spawn_file_actions_adddup2(&fileActions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fileActions, output[1], STDERR_FILENO);
#if ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&fileActions, 3);
#endif
    int savedFolder = -1;
    if (!workingFolder.isEmpty()) {
#if ZANDRELL_HAVE_SPAWN_ADDCHDIR
        posix_spawn_file_actions_addchdir_np(&fileActions, encodedFolder.constData());
#else
        // Without a spawn action for it, the launcher steps into the folder for the start.
        savedFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(encodedFolder.constData()) != 0) {
            ::close(savedFolder);
            savedFolder = -1;
        }
#endif
    }

    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, argv[0], &fileActions, &attributes, argv.data(), envp.data());
    if (savedFolder >= 0) {
        [[maybe_unused]] const int back = ::fchdir(savedFolder);
        ::close(savedFolder);
    }
    posix_spawn_file_actions_destroy(&fileActions);
    posix_spawnattr_destroy(&attributes);
    ::close(output[1]);
    if (error != 0) {
        ::close(output[0]);
        // A folder fails like a file without permission; say plainly what is wrong.
        const QString started = QString::fromLocal8Bit(argv[0]);
        if (error == EACCES && QFileInfo(started).isDir())
            return failure(started, EISDIR);
        return failure(started, error);
    }
    auto* started =
        new PipeCompilerRun(pid, output[0], throughWine, throughWine ? wineDriveC() : QString());
    if (run)
        *run = started;
    return std::nullopt;
}
