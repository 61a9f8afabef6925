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
        const int outputWriteEnd = spareOutputPipe().writeEnd;
        if (outputWriteEnd < 0)
            return startFailure(errno);
        const std::vector<char*>& argv = start_.argv[static_cast<std::size_t>(action)];
        pid_t pid = 0;
        int error = 0;
        {
            const CompilerFileActions::FolderEntered entered(fileActions_);
            error = posix_spawn(&pid, argv[0], fileActions_.get(), &detachedSpawnAttributes(),
                                argv.data(), start_.envp.data());
        }
        // A pipe that no compiler got stays ready for the next start.
        if (error != 0)
            return startFailure(error);
        // Only the compiler and what it starts hold the writing end now.
        const OutputPipe used = takeSpareOutputPipe();
        ::close(used.writeEnd);
        // After the spawn, off the key's path: the keeper keeps this pipe while this compiler
        // runs, not for what it leaves behind holding it.
        keepOutputWhileRuns(used.readEnd, pid);
        CompilerRun* started =
            followPipeCompilerRun(pid, used.readEnd, start_.throughWine, start_.wineDriveC);
        if (run)
            *run = started;
        // The compiler has been exec'd: the next start's pipe is made now, off its path.
        makeReady();
        return std::nullopt;
    }

    std::optional<QString> wine() const override {
        if (!start_.throughWine)
            return std::nullopt;
        return start_.wine;
    }

    std::unique_ptr<HeldWine> holdWine() const override { return holdWineOf(start_); }

private:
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
