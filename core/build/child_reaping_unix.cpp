/*
 * Reaps the launcher's children without blocking. On SIGCHLD the handler writes a byte to a pipe,
 * and a notifier on its reading end does the reaping from the event loop. Followed children reap
 * themselves; plain pids are waited for here. Without watchChildEnds() no child's end wakes the
 * loop.
 */
#include "child_reaping_unix.h"

#include "spawning_unix.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<ReapedChild*>& followedChildren() {
    static std::vector<ReapedChild*> children;
    return children;
}

std::vector<pid_t>& startedPrograms() {
    static std::vector<pid_t> pids;
    return pids;
}

int childEndedPipe[2] = {-1, -1};
struct sigaction previousChildAction {};

// Only hands the news to the event loop: nothing else is safe in a signal handler. A handler
// that was there before (the toolkit's, for its own processes) still hears of every end.
void onChildEnded(int signal, siginfo_t* info, void* context) {
    // The interrupted code may be about to read errno, which write can change.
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

void reapStartedPrograms() {
    // Each pid is waited for by itself: waiting for any child would take exit statuses that others
    // need. waitpid gives 0 while the program runs, which keeps its pid listed.
    std::erase_if(startedPrograms(), [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid;
    });
}

void reapEndedChildren() {
    // A copy, so that a child may leave the list while the loop runs.
    const std::vector<ReapedChild*> children = followedChildren();
    for (ReapedChild* child : children)
        child->reapIfEnded();
    reapStartedPrograms();
}

} // namespace

void watchChildEnds() {
    static const bool done = [] {
        if (::pipe(childEndedPipe) != 0)
            return false;
        // Neither end may block: a full pipe would hang the signal handler, and the notifier's
        // loop stops only when read finds the pipe empty.
        for (const int fd : childEndedPipe) {
            setCloseOnExec(fd);
            setNonBlocking(fd);
        }
        auto* notifier = new QSocketNotifier(childEndedPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char bytes[64];
            while (::read(childEndedPipe[0], bytes, sizeof bytes) > 0) {
            }
            reapEndedChildren();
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

void followChild(ReapedChild* child) {
    followedChildren().push_back(child);
}

void stopFollowingChild(ReapedChild* child) {
    std::erase(followedChildren(), child);
}

void followStartedProgram(pid_t pid) {
    startedPrograms().push_back(pid);
}

bool startedProgramRuns(pid_t pid) {
    // Reaps first, so that a program that has just ended no longer counts as running.
    reapStartedPrograms();
    return std::ranges::find(startedPrograms(), pid) != startedPrograms().end();
}
