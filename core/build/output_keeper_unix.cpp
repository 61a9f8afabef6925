#include "output_keeper_unix.h"
#include "output_keeper.h"
#include "spawning_unix.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// The launcher's end of the socket pair, and the keeper's process.
int keeperSocket = -1;
pid_t keeperPid = -1;
// Once started, the keeper is started again when it ends while the launcher lives; at most
// once between two compiler starts, so that a keeper that cannot run costs no loop.
bool keeperWanted = false;
bool keeperReplacedSinceStart = false;
bool keeperReplacementDue = false;

OutputPipe spare;

// The descriptor the keeper finds its end of the socket pair at.
constexpr int keeperSocketFd = 3;

// ---- The keeper ----------------------------------------------------------------------------

bool isSocket(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Whatever the spawn could not close: the keeper holds its socket and nothing else, so that no
// file, display connection or terminal stays open because of it.
void closeAllButSocket() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    std::vector<int> open;
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > keeperSocketFd && fd != ::dirfd(folder))
            open.push_back(fd);
    }
    ::closedir(folder);
    for (const int fd : open)
        ::close(fd);
}

// A pipe the keeper holds a reader of, and, once the launcher has said so, the program that was
// started writing into it (a pidfd, readable once that program has ended).
struct KeptPipe {
    int pipe = -1;
    int writer = -1;
};

void close(const KeptPipe& kept) {
    ::close(kept.pipe);
    if (kept.writer >= 0)
        ::close(kept.writer);
}

bool isSamePipe(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A message of one descriptor hands over a pipe; of two, a pipe and the program writing into it,
// which joins the pipe handed over before (the same pipe, another descriptor of it).
void take(std::vector<KeptPipe>& pipes, const std::vector<int>& received) {
    if (received.size() == 1) {
        pipes.push_back({received[0]});
        return;
    }
    if (received.size() != 2) {
        for (const int fd : received)
            ::close(fd);
        return;
    }
    for (KeptPipe& kept : pipes) {
        if (kept.writer < 0 && isSamePipe(kept.pipe, received[0])) {
            ::close(received[0]);
            kept.writer = received[1];
            return;
        }
    }
    pipes.push_back({received[0], received[1]});
}

// Takes every pipe the launcher has sent so far; false once the launcher has hung up.
bool receivePipes(std::vector<KeptPipe>& pipes) {
    for (;;) {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = ::recvmsg(keeperSocketFd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && errno == EAGAIN)
            return true;
        if (length <= 0)
            return false;
        std::vector<int> received;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                    received.push_back(fd);
                }
            }
        }
        take(pipes, received);
    }
}

// Reads and drops what the pipe holds now; false once its writers are gone. One read per
// wake-up, so that it never waits, whatever the pipe's mode.
bool drain(int fd) {
    char buffer[65536];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    return length > 0 || (length < 0 && (errno == EINTR || errno == EAGAIN));
}

int keepOutput() {
    // A terminal's hang-up or Ctrl+C, or a closed pipe, must not end it before the programs.
    for (const int signal : {SIGHUP, SIGINT, SIGPIPE})
        ::signal(signal, SIG_IGN);
    closeAllButSocket();
    // Nor does it hold the folder it was started in (a removable disk could not be unmounted).
    [[maybe_unused]] const int root = ::chdir("/");
    std::vector<KeptPipe> pipes;
    bool launcherLives = true;
    for (;;) {
        if (!launcherLives && pipes.empty())
            return 0;
        std::vector<pollfd> watched;
        // While the launcher reads the pipes, only their end is waited for (events 0: a hang-up
        // is always reported), so that the keeper never takes the launcher's output.
        for (const KeptPipe& kept : pipes)
            watched.push_back({kept.pipe, static_cast<short>(launcherLives ? 0 : POLLIN), 0});
        // A pipe is the build's alone: kept while the program started with it runs, not for
        // what it left behind holding it (wine's services, a daemon), which may never end.
        for (const KeptPipe& kept : pipes)
            watched.push_back({kept.writer, POLLIN, 0}); // a negative descriptor is left out
        if (launcherLives)
            watched.push_back({keeperSocketFd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        std::vector<KeptPipe> open;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            const short events = watched[i].revents;
            const bool writerEnded = watched[pipes.size() + i].revents != 0;
            const bool ended =
                writerEnded || (launcherLives ? events != 0 : (events && !drain(pipes[i].pipe)));
            if (ended)
                close(pipes[i]);
            else
                open.push_back(pipes[i]);
        }
        pipes = open;
        // The launcher's messages come before its hang-up: every pipe it sent is taken.
        if (launcherLives && watched.back().revents)
            launcherLives = receivePipes(pipes);
    }
}

// ---- The launcher's side -------------------------------------------------------------------

// The keeper is gone while the launcher lives (someone ended it): it is reaped.
void forgetKeeper() {
    ::close(keeperSocket);
    keeperSocket = -1;
    int status = 0;
    while (::waitpid(keeperPid, &status, 0) < 0 && errno == EINTR) {
    }
    keeperPid = -1;
}

// One message to the keeper with these descriptors. Never waits: a keeper that does not take its
// messages leaves this pipe without it.
void sendToKeeper(const int* fds, std::size_t count) {
    if (keeperSocket < 0)
        return;
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
    while (::sendmsg(keeperSocket, &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Hands the keeper a second reader of a compiler's output pipe.
void keepOutputReadable(int pipeReadEnd) {
    sendToKeeper(&pipeReadEnd, 1);
}

// A descriptor of the process that is readable once it has ended (a pidfd), or -1. The child is
// not reaped before the launcher's loop runs again: the pid is still its own. Without pidfds
// (an older kernel, another system) its pipe is kept until all its writers are gone.
int openProcess(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void startKeeper();

// A keeper ended by someone is replaced, with the spare in its hands.
void onKeeperEnded() {
    forgetKeeper();
    if (!keeperWanted)
        return;
    if (keeperReplacedSinceStart) {
        keeperReplacementDue = true;
        return;
    }
    keeperReplacedSinceStart = true;
    startKeeper();
}

void startKeeper() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    // Where the keeper's end already is the number it is to have, dup2 would leave it
    // close-on-exec.
    if (pair[1] == keeperSocketFd) {
        const int moved = ::fcntl(pair[1], F_DUPFD_CLOEXEC, keeperSocketFd + 1);
        ::close(pair[1]);
        pair[1] = moved;
    }

    posix_spawn_file_actions_t fileActions;
    posix_spawn_file_actions_init(&fileActions);
    posix_spawn_file_actions_addopen(&fileActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fileActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fileActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fileActions, pair[1], keeperSocketFd);
#if ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&fileActions, keeperSocketFd + 1);
#endif
    // The executable the launcher runs from, even if its file has been moved or replaced.
    char name[] = "zandrell";
    char option[64];
    std::strncpy(option, outputKeeperOption, sizeof option - 1);
    option[sizeof option - 1] = '\0';
    char* argv[] = {name, option, nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, "/proc/self/exe", &fileActions, &detachedSpawnAttributes(),
                                  argv, environ);
    posix_spawn_file_actions_destroy(&fileActions);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        return;
    }
    keeperSocket = pair[0];
    keeperPid = pid;
    // The keeper never writes: the socket turns readable only when the keeper has ended.
    auto* ended =
        new QSocketNotifier(keeperSocket, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(ended, &QSocketNotifier::activated, ended, [ended] {
        ended->deleteLater();
        onKeeperEnded();
    });
    // The pipe kept for the next start reaches this keeper too.
    if (spare.isOpen())
        keepOutputReadable(spare.readEnd);
    else
        spareOutputPipe();
}

} // namespace

std::optional<int> runOutputKeeperIfAsked(int argc, char* argv[]) {
    if (argc != 2 || std::strcmp(argv[1], outputKeeperOption) != 0 || !isSocket(keeperSocketFd))
        return std::nullopt;
    return keepOutput();
}

void startOutputKeeper() {
    if (keeperWanted)
        return;
    keeperWanted = true;
    startKeeper();
}

const OutputPipe& spareOutputPipe() {
    if (spare.isOpen())
        return spare;
    // A keeper that had to wait is started again after the start that used its pipe.
    if (keeperReplacementDue && keeperSocket < 0) {
        keeperReplacementDue = false;
        keeperReplacedSinceStart = true;
        startKeeper();
        if (spare.isOpen())
            return spare;
    }
    // Both ends close-on-exec as they are made: one call, and no other start can inherit them.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return spare;
    // Only the reading end: the writing end's mode is the compiler's.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    spare = {ends[0], ends[1]};
    // Before the start, so that the compiler never has a moment with the launcher as its only
    // reader.
    keepOutputReadable(spare.readEnd);
    return spare;
}

const OutputPipe& currentSpareOutputPipe() {
    return spare;
}

OutputPipe takeSpareOutputPipe() {
    keeperReplacedSinceStart = false;
    return std::exchange(spare, OutputPipe{});
}

void closeSpareOutputPipe() {
    const OutputPipe closed = std::exchange(spare, OutputPipe{});
    if (!closed.isOpen())
        return;
    ::close(closed.readEnd);
    ::close(closed.writeEnd);
}

void keepOutputWhileRuns(int pipeReadEnd, pid_t writer) {
    if (keeperSocket < 0)
        return;
    const int process = openProcess(writer);
    if (process < 0)
        return;
    const int fds[] = {pipeReadEnd, process};
    sendToKeeper(fds, 2);
    ::close(process);
}
