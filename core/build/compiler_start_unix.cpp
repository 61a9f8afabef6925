#include "process_start.h"

#include "child_reaping_unix.h"
#include "compiler_run.h"
#include "held_wine_unix.h"
#include "output_keeper_unix.h"
#include "pipe_compiler_run_unix.h"
#include "prepared_start_unix.h"
#include "spawning_unix.h"
#include "wine_keeper.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

class UnixPreparedCompiler final : public PreparedCompiler {
public:
    // Ready for the first start: the output pipe and the file actions that hand it over.
    void makeReady() {
        const OutputPipe& output = spareOutputPipe();
        if (output.isOpen() && !fileActions_.isFor(output.writeEnd))
            fileActions_.make(output.writeEnd, start_.folder);
    }

    PreparedStart& preparedStart() { return start_; }

    bool stillHolds() const override { return ::stillHolds(start_); }

    // The press itself: the compiler's stamp was looked at (stillHolds), the pipe and the
    // argument list are ready; the spawn, then the run's watch and the next pipe.
    std::optional<QString> start(BuildAction action, CompilerRun** run) override {
        if (run)
            *run = nullptr;
        watchChildEnds();
        closeInheritedDescriptorsOnExec();
        // Made now only where no spare could be made before (or two starts came at once).
        makeReady();
        if (spareOutputPipe().writeEnd < 0)
            return startFailure(errno);
        pid_t pid = 0;
        if (const int error = spawn(action, &pid); error != 0)
            return startFailure(error); // the pipe that no compiler got stays for the next
        CompilerRun* started = follow({action, pid});
        if (run)
            *run = started;
        return std::nullopt;
    }

    bool readyToSpawnAtOnce() const override {
        // Only where the C library changes the child's folder and closes its descriptors
        // itself: the launcher's own folder and descriptors stay as the other threads see them.
        return ZANDRELL_HAVE_SPAWN_ADDCHDIR && ZANDRELL_HAVE_SPAWN_ADDCLOSEFROM &&
               currentSpareOutputPipe().isOpen() &&
               fileActions_.isFor(currentSpareOutputPipe().writeEnd);
    }

    std::optional<SpawnedCompiler> spawnAtOnce(BuildAction action) override {
        pid_t pid = 0;
        if (!readyToSpawnAtOnce() || !stillHolds() || spawn(action, &pid) != 0)
            return std::nullopt;
        return SpawnedCompiler{action, pid};
    }

    CompilerRun* follow(const SpawnedCompiler& spawned) override {
        const auto pid = static_cast<pid_t>(spawned.pid);
        // Only the compiler and what it starts hold the writing end now.
        const OutputPipe used = takeSpareOutputPipe();
        ::close(used.writeEnd);
        // The keeper keeps this pipe while this compiler runs, not for what it leaves behind
        // holding it.
        keepOutputWhileRuns(used.readEnd, pid);
        CompilerRun* started =
            followPipeCompilerRun(pid, used.readEnd, start_.throughWine, start_.wineDriveC);
        // The compiler has been exec'd: the next start's pipe is made now, off its path.
        makeReady();
        return started;
    }

    std::optional<QString> wine() const override {
        if (!start_.throughWine)
            return std::nullopt;
        return start_.wine;
    }

    std::unique_ptr<HeldWine> holdWine() const override { return holdWineOf(start_); }

private:
    // The spawn into the spare pipe; the system's error number, or 0.
    int spawn(BuildAction action, pid_t* pid) {
        const std::vector<char*>& argv = start_.argv[static_cast<std::size_t>(action)];
        const CompilerFileActions::FolderEntered entered(fileActions_);
        return posix_spawn(pid, argv[0], fileActions_.get(), &detachedSpawnAttributes(),
                           argv.data(), start_.envp.data());
    }

    QString startFailure(int error) const {
        // A folder fails like a file without permission; say plainly what is wrong.
        const QString started = QFile::decodeName(start_.programPart.front());
        if (error == EACCES && QFileInfo(started).isDir())
            return cannotStart(started, EISDIR);
        return cannotStart(started, error);
    }

    PreparedStart start_;
    CompilerFileActions fileActions_;
};

} // namespace

std::unique_ptr<PreparedCompiler> prepareCompiler(const BuildCommands& commands,
                                                  const QString& missingFolder, QString* refusal) {
    // Before any start: the first press does not set up the watch on the compilers' ends.
    watchChildEnds();
    auto prepared = std::make_unique<UnixPreparedCompiler>();
    if (const std::optional<QString> why =
            workOutStart(commands, missingFolder, prepared->preparedStart())) {
        *refusal = *why;
        return nullptr;
    }
    prepared->makeReady();
    return prepared;
}

void closeSpareStartResources() {
    closeSpareOutputPipe();
}
