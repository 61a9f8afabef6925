/*
 * Keeps a wine process waiting by holding the write end of its input pipe. holdWineOf makes the
 * pipe, spawns the interpreter on the read end and gives the pid and write end to a HeldWineUnix.
 * Destroying that object closes the write end, which lets the interpreter finish.
 */
#include "held_wine_unix.h"

#include "wine_keeper.h"

#include "child_reaping_unix.h"
#include "prepared_start_unix.h"
#include "spawning_unix.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// wine's own command interpreter reading commands from a pipe that the launcher never writes
// to: it waits without a wake-up and ends at the end of its input.
class HeldWineUnix final : public HeldWine {
public:
    // Reaped with the other programs when it ends.
    HeldWineUnix(pid_t pid, int input)
        : pid_(pid)
        , input_(input) {
        followStartedProgram(pid);
    }
    ~HeldWineUnix() override { ::close(input_); }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // reused.
    HeldWineUnix(const HeldWineUnix&) = delete;
    HeldWineUnix& operator=(const HeldWineUnix&) = delete;

    bool isRunning() override { return startedProgramRuns(pid_); }

private:
    pid_t pid_;
    int input_;
};

} // namespace

std::unique_ptr<HeldWine> holdWineOf(const PreparedStart& prepared) {
    if (!prepared.throughWine)
        return nullptr;
    watchChildEnds();
    closeInheritedDescriptorsOnExec();
    int input[2];
    // A program started later that inherited the write end would keep the input from ending when
    // the destructor closes it, so both ends are close-on-exec from creation.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return nullptr;
    const QByteArray& wine = prepared.programPart.front();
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
                            prepared.envp.data());
    }
    ::close(input[0]);
    // Until a HeldWineUnix exists nothing owns the write end, so a failed start has to close it
    // here.
    if (error != 0) {
        ::close(input[1]);
        return nullptr;
    }
    return std::make_unique<HeldWineUnix>(pid, input[1]);
}
