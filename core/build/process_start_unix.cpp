#include "process_start.h"

#include "compiler_run.h"
#include "output_keeper_unix.h"
#include "source_place.h"
#include "wine_keeper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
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

// The programs started apart from the builds (editors): reaped when they end, so that none
// is left as a zombie.
std::vector<pid_t>& startedPrograms() {
    static std::vector<pid_t> pids;
    return pids;
}

void reapStartedPrograms() {
    std::erase_if(startedPrograms(), [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid;
    });
}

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
            reapStartedPrograms();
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
    // Not yet reaped: the number is still this compiler's. Only the compiler: what it started
    // in its session may be wine's own, shared with other builds.
    void endCompiler() override { ::kill(pid_, SIGKILL); }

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

// ---- What a start needs, worked out once -------------------------------------------------

namespace {

// A file as it was: a compiler replaced or rebuilt since is looked at anew.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QByteArray& path) {
        struct stat status {};
        if (path.isEmpty() || ::stat(path.constData(), &status) != 0)
            return {};
        return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    bool operator==(const FileStamp& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && same(modified, other.modified) && same(changed, other.changed);
    }
};

// What every start of one compiler rests on and that stays the same from press to press:
// whether it runs through wine and which wine, the launcher's environment with the
// compiler's variables, the working folder, all in the system's encoding. Kept while the
// command, the launcher's environment and the compiler's file are as they were.
struct PreparedStart {
    // What it was made from.
    QString program;
    QString workingFolder;
    QStringList environment;
    std::vector<char*> launcherEnvironment; // environ's entries when it was made
    QByteArray compilerFile;                // the file that runs; empty when unknown
    FileStamp compilerStamp;

    // What it made.
    bool throughWine = false;
    QString wineDriveC;
    std::vector<QByteArray> programPart; // wine, then the compiler; or the compiler
    std::vector<QByteArray> addedVariables;
    std::vector<char*> envp;  // environ's entries, then addedVariables', then null
    QByteArray folder;        // where the compiler starts; empty: the launcher's folder
    QByteArray missingFolder; // the source's folder when it was not there
};

std::vector<char*> launcherEnvironment() {
    std::vector<char*> entries;
    for (char** variable = environ; *variable; ++variable)
        entries.push_back(*variable);
    return entries;
}

bool sameAsLauncherEnvironment(const std::vector<char*>& entries) {
    std::size_t i = 0;
    for (char** variable = environ; *variable; ++variable, ++i) {
        if (i == entries.size() || entries[i] != *variable)
            return false;
    }
    return i == entries.size();
}

bool isFolder(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Still good for `command`: a few comparisons and one stat of the compiler's file. The
// launcher's environment is compared entry by entry: setenv and unsetenv change the list.
bool isStillGood(const PreparedStart& prepared, const LaunchCommand& command) {
    return prepared.program == command.program && prepared.workingFolder == command.workingFolder &&
           prepared.environment == command.environment &&
           sameAsLauncherEnvironment(prepared.launcherEnvironment) &&
           !prepared.compilerFile.isEmpty() &&
           FileStamp::of(prepared.compilerFile) == prepared.compilerStamp &&
           // A source folder that was missing may have been made since.
           !(!prepared.missingFolder.isEmpty() && isFolder(prepared.missingFolder));
}

// Works out the start of `command`, or says why it cannot start. Reads the compiler's
// header, looks for wine and its 32-bit half, checks the folder: what a press must not wait
// for.
std::optional<QString> prepare(const LaunchCommand& command, PreparedStart& prepared) {
    prepared = PreparedStart{};
    prepared.program = command.program;
    prepared.workingFolder = command.workingFolder;
    prepared.environment = command.environment;
    prepared.launcherEnvironment = launcherEnvironment();
    // Descriptors 0 to 2 are the compiler's input and output: never files the launcher opens.
    reserveStandardDescriptors();

    // The compilers are Windows programs: where wine is installed it runs them.
    QStringList programPart{command.program};
    prepared.throughWine =
        isWindowsProgramName(command.program) || startsLikeWindowsProgram(command.program);
    if (prepared.throughWine) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (const std::optional<QString> refusal = wineRefusal(command.program, wine))
            return refusal;
        programPart.prepend(wine);
        prepared.wineDriveC = wineDriveC();
        prepared.compilerFile = QFile::encodeName(
            isWindowsPath(command.program) ? unixPathOfWinePath(command.program) : command.program);
    } else {
        prepared.compilerFile = QFile::encodeName(command.program);
    }
    prepared.compilerStamp = FileStamp::of(prepared.compilerFile);
    for (const QString& part : programPart)
        prepared.programPart.push_back(QFile::encodeName(part));

    for (const QString& variable : command.environment)
        prepared.addedVariables.push_back(QFile::encodeName(variable));
    prepared.envp = prepared.launcherEnvironment;
    for (QByteArray& variable : prepared.addedVariables)
        prepared.envp.push_back(variable.data());
    prepared.envp.push_back(nullptr);

    QString folder = command.workingFolder;
    if (isWindowsPath(folder))
        folder = unixPathOfWinePath(folder);
    prepared.folder = QFile::encodeName(folder);
    if (!prepared.folder.isEmpty() && !isFolder(prepared.folder))
        prepared.missingFolder = std::exchange(prepared.folder, QByteArray());
    return std::nullopt;
}

// The one start worked out last: the settings name one compiler at a time.
std::optional<PreparedStart>& lastPrepared() {
    static std::optional<PreparedStart> prepared;
    return prepared;
}

// What was worked out for `command`, made anew when anything it rests on has changed; null
// with `refusal` saying why when the compiler cannot start.
const PreparedStart* preparedFor(const LaunchCommand& command, QString* refusal) {
    std::optional<PreparedStart>& prepared = lastPrepared();
    if (prepared && isStillGood(*prepared, command))
        return &*prepared;
    prepared.emplace();
    if (const std::optional<QString> why = prepare(command, *prepared)) {
        prepared.reset(); // a refusal is looked at again on the next press
        *refusal = *why;
        return nullptr;
    }
    return &*prepared;
}

// The signals and session the compiler gets; the same for every start.
} // namespace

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
        // A session of its own: the compiler outlives the launcher and its terminal. Where the
        // C library has no such flag, a process group of its own keeps the terminal's keys
        // off it.
#if ZANDRELL_HAVE_SPAWN_SETSID
        const short ownSession = POSIX_SPAWN_SETSID;
#else
        const short ownSession = POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&made, 0);
#endif
        posix_spawnattr_setflags(
            &made, static_cast<short>(ownSession | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
        return made;
    }();
    return attributes;
}

namespace {

// The file actions of every start of a program of the user's: what the caller adds (its
// standard descriptors), then every other descriptor closed, and the program's folder. Where
// the C library cannot change the child's folder, the launcher steps into it for the start
// and back out when this goes.
class UserProgramFileActions {
public:
    UserProgramFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~UserProgramFileActions() {
        if (savedFolder_ >= 0) {
            [[maybe_unused]] const int back = ::fchdir(savedFolder_);
            ::close(savedFolder_);
        }
        posix_spawn_file_actions_destroy(&actions_);
    }
    UserProgramFileActions(const UserProgramFileActions&) = delete;
    UserProgramFileActions& operator=(const UserProgramFileActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

    // Last, after the caller's own: the descriptors from 3 on closed (after the caller's
    // dup2 from them), and `folder` entered where it is one.
    void closeTheRestAndEnter(const QByteArray& folder) {
#if ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
        if (folder.isEmpty())
            return;
#if ZANDRELL_HAVE_SPAWN_ADDCHDIR
        posix_spawn_file_actions_addchdir_np(&actions_, folder.constData());
#else
        savedFolder_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(folder.constData()) != 0) {
            ::close(savedFolder_);
            savedFolder_ = -1;
        }
#endif
    }

private:
    posix_spawn_file_actions_t actions_;
    int savedFolder_ = -1;
};

struct Spawned {
    int error = 0;
    pid_t pid = 0;
    int outputFd = -1; // the reading end of the compiler's output
};

// The press itself: the argument list composed, the output pipe made, the compiler started.
Spawned spawnCompiler(const PreparedStart& prepared, const QStringList& arguments) {
    std::vector<QByteArray> encodedArguments;
    encodedArguments.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments)
        encodedArguments.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    argv.reserve(prepared.programPart.size() + encodedArguments.size() + 1);
    for (const QByteArray& part : prepared.programPart)
        argv.push_back(const_cast<char*>(part.constData()));
    for (QByteArray& argument : encodedArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Both ends close-on-exec as they are made: one call, and no other start can inherit them.
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {errno};
    // Before the start, so that the compiler never has a moment with the launcher as its only
    // reader.
    keepOutputReadable(output[0]);

    // Output and errors into the pipe; input stays the launcher's, never a closed descriptor.
    Spawned spawned;
    {
        UserProgramFileActions fileActions;
        posix_spawn_file_actions_adddup2(fileActions.get(), output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(fileActions.get(), output[1], STDERR_FILENO);
        fileActions.closeTheRestAndEnter(prepared.folder);
        spawned.error = posix_spawn(&spawned.pid, argv[0], fileActions.get(),
                                    &detachedSpawnAttributes(), argv.data(), prepared.envp.data());
    }
    ::close(output[1]);
    if (spawned.error != 0) {
        ::close(output[0]);
        return spawned;
    }
    keepOutputWhileRuns(output[0], spawned.pid);
    setNonBlocking(output[0]);
    spawned.outputFd = output[0];
    return spawned;
}

QString startFailure(const PreparedStart& prepared, int error) {
    // A folder fails like a file without permission; say plainly what is wrong.
    const QString started = QFile::decodeName(prepared.programPart.front());
    if (error == EACCES && QFileInfo(started).isDir())
        return failure(started, EISDIR);
    return failure(started, error);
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

void prepareStart(const LaunchCommand& command) {
    QString refusal;
    preparedFor(command, &refusal);
}

std::optional<QString> startCompiler(const LaunchCommand& command, CompilerRun** run) {
    if (run)
        *run = nullptr;
    watchChildEnds();
    closeInheritedDescriptorsOnExec();

    QString refusal;
    const PreparedStart* prepared = preparedFor(command, &refusal);
    if (!prepared)
        return refusal;
    Spawned spawned = spawnCompiler(*prepared, command.arguments);
    if (spawned.error != 0) {
        // Something on disk changed under what was worked out (wine removed, the folder gone,
        // the compiler now a Windows program): once more, all of it looked at anew.
        lastPrepared().reset();
        prepared = preparedFor(command, &refusal);
        if (!prepared)
            return refusal;
        spawned = spawnCompiler(*prepared, command.arguments);
        if (spawned.error != 0)
            return startFailure(*prepared, spawned.error);
    }
    auto* started = new PipeCompilerRun(spawned.pid, spawned.outputFd, prepared->throughWine,
                                        prepared->wineDriveC);
    if (run)
        *run = started;
    return std::nullopt;
}

std::optional<QString> startProgram(const QString& program, const QStringList& arguments,
                                    const QString& workingFolder) {
    watchChildEnds();
    closeInheritedDescriptorsOnExec();
    reserveStandardDescriptors();
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& each : encoded)
        argv.push_back(each.data());
    argv.push_back(nullptr);

    const QByteArray folder = QFile::encodeName(workingFolder);
    pid_t pid = 0;
    int error = 0;
    {
        UserProgramFileActions fileActions;
        // Input from nothing: the launcher's input is not the editor's.
        posix_spawn_file_actions_addopen(fileActions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        fileActions.closeTheRestAndEnter(isFolder(folder) ? folder : QByteArray());
        error = posix_spawn(&pid, path.constData(), fileActions.get(), &detachedSpawnAttributes(),
                            argv.data(), environ);
    }
    if (error != 0)
        return failure(program, error);
    startedPrograms().push_back(pid);
    return std::nullopt;
}

// ---- Wine held up between builds --------------------------------------------------------

namespace {

// wine's own command interpreter reading commands from a pipe that the launcher never writes
// to: it waits without a wake-up and ends at the end of its input.
class HeldWineUnix final : public HeldWine {
public:
    // Reaped with the other programs when it ends (startedPrograms).
    HeldWineUnix(pid_t pid, int input)
        : pid_(pid)
        , input_(input) {
        startedPrograms().push_back(pid);
    }
    ~HeldWineUnix() override { ::close(input_); }
    HeldWineUnix(const HeldWineUnix&) = delete;
    HeldWineUnix& operator=(const HeldWineUnix&) = delete;

    bool isRunning() override {
        reapStartedPrograms();
        return std::ranges::find(startedPrograms(), pid_) != startedPrograms().end();
    }

private:
    pid_t pid_;
    int input_;
};

} // namespace

std::optional<QString> wineOf(const LaunchCommand& command) {
    QString refusal;
    const PreparedStart* prepared = preparedFor(command, &refusal);
    if (!prepared || !prepared->throughWine)
        return std::nullopt;
    return QFile::decodeName(prepared->programPart.front()) + u'|' + winePrefix();
}

std::unique_ptr<HeldWine> holdWineOf(const LaunchCommand& command) {
    QString refusal;
    const PreparedStart* prepared = preparedFor(command, &refusal);
    if (!prepared || !prepared->throughWine)
        return nullptr;
    watchChildEnds();
    closeInheritedDescriptorsOnExec();
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return nullptr;
    const QByteArray& wine = prepared->programPart.front();
    char interpreter[] = "cmd.exe";
    char quiet[] = "/q";
    char keep[] = "/k";
    char* argv[] = {const_cast<char*>(wine.constData()), interpreter, quiet, keep, nullptr};
    pid_t pid = 0;
    int error = 0;
    {
        UserProgramFileActions fileActions;
        posix_spawn_file_actions_adddup2(fileActions.get(), input[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(fileActions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY,
                                         0);
        posix_spawn_file_actions_addopen(fileActions.get(), STDERR_FILENO, "/dev/null", O_WRONLY,
                                         0);
        fileActions.closeTheRestAndEnter(QByteArrayLiteral("/"));
        error = posix_spawn(&pid, argv[0], fileActions.get(), &detachedSpawnAttributes(), argv,
                            prepared->envp.data());
    }
    ::close(input[0]);
    if (error != 0) {
        ::close(input[1]);
        return nullptr;
    }
    return std::make_unique<HeldWineUnix>(pid, input[1]);
}
