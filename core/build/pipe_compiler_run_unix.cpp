#include "pipe_compiler_run_unix.h"

#include "child_reaping_unix.h"
#include "compiler_run.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PipeCompilerRun final : public CompilerRun, public ReapedChild {
public:
    PipeCompilerRun(pid_t pid, int outputFd, bool throughWine, const QString& wineDriveC)
        : CompilerRun(throughWine, wineDriveC)
        , pid_(pid)
        , outputFd_(outputFd) {
        notifier_ = new QSocketNotifier(outputFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &PipeCompilerRun::readOutput);
        followChild(this);
    }

    ~PipeCompilerRun() override {
        closeOutput();
        stopFollowingChild(this);
    }

    // Collects the status of this compiler if it has ended.
    void reapIfEnded() override {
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

} // namespace

CompilerRun* followPipeCompilerRun(pid_t pid, int outputFd, bool throughWine,
                                   const QString& wineDriveC) {
    return new PipeCompilerRun(pid, outputFd, throughWine, wineDriveC);
}
