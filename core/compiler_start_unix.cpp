#include "process_start.h"

#include "child_reaping_unix.h"
#include "output_keeper_unix.h"
#include "pipe_compiler_run_unix.h"
#include "prepared_start_unix.h"
#include "spawning_unix.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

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
    setNonBlocking(output[0]);
    spawned.outputFd = output[0];
    return spawned;
}

QString startFailure(const PreparedStart& prepared, int error) {
    // A folder fails like a file without permission; say plainly what is wrong.
    const QString started = QFile::decodeName(prepared.programPart.front());
    if (error == EACCES && QFileInfo(started).isDir())
        return cannotStart(started, EISDIR);
    return cannotStart(started, error);
}

} // namespace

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
        forgetPreparedStart();
        prepared = preparedFor(command, &refusal);
        if (!prepared)
            return refusal;
        spawned = spawnCompiler(*prepared, command.arguments);
        if (spawned.error != 0)
            return startFailure(*prepared, spawned.error);
    }
    CompilerRun* started = followPipeCompilerRun(spawned.pid, spawned.outputFd,
                                                 prepared->throughWine, prepared->wineDriveC);
    if (run)
        *run = started;
    return std::nullopt;
}
