/*
 * Starts a program with empty input and the launcher's environment, and returns nothing on success
 * or a message when the spawn fails. The arguments are encoded first, and a successful start hands
 * its pid on to be followed.
 */
#include "process_start.h"

#include "child_reaping_unix.h"
#include "spawning_unix.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern char** environ;

std::optional<QString> startProgram(const QString& program, const QStringList& arguments,
                                    const QString& workingFolder) {
    watchChildEnds();
    closeInheritedDescriptorsOnExec();
    reserveStandardDescriptors();
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    // These pointers lead into the buffers of encoded, which must stay alive and unchanged until
    // posix_spawn returns.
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
    // posix_spawn returns the error number itself, not through errno; pid is meaningful only when
    // that is 0.
    if (error != 0)
        return cannotStart(program, error);
    followStartedProgram(pid);
    return std::nullopt;
}
