/*
 * Turns the build commands of one compiler into ready-made path, environment and argument arrays,
 * so that a later start has nothing left to work out. workOutStart fills a PreparedStart once, and
 * stillHolds later tells whether the environment, the compiler's file and a missing folder are
 * still as they were then. The argv and envp entries point into strings held by the same
 * PreparedStart or by environ, so both must stay unchanged while it is used.
 */
#include "prepared_start_unix.h"

#include "process_start.h"
#include "source_place.h"
#include "spawning_unix.h"
#include "windows_program_detection_unix.h"

#include <QFile>
#include <QStandardPaths>

#include <optional>
#include <sys/stat.h>
#include <utility>

extern char** environ;

FileStamp FileStamp::of(const QByteArray& path) {
    struct stat status {};
    // An empty path and a failed stat give the same stamp, and two such stamps compare equal;
    // stillHolds therefore tests for an empty path itself.
    if (path.isEmpty() || ::stat(path.constData(), &status) != 0)
        return {};
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool FileStamp::operator==(const FileStamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && same(modified, other.modified) && same(changed, other.changed);
}

namespace {

std::vector<char*> launcherEnvironment() {
    std::vector<char*> entries;
    for (char** variable = environ; *variable; ++variable)
        entries.push_back(*variable);
    return entries;
}

bool sameAsLauncherEnvironment(const std::vector<char*>& entries) {
    std::size_t i = 0;
    // Compares addresses only and never reads through the saved pointers, which may be stale. With
    // 3 saved entries and 2 left in environ, the loop ends at i = 2 and the last test fails.
    for (char** variable = environ; *variable; ++variable, ++i) {
        if (i == entries.size() || entries[i] != *variable)
            return false;
    }
    return i == entries.size();
}

} // namespace

bool stillHolds(const PreparedStart& prepared) {
    return sameAsLauncherEnvironment(prepared.launcherEnvironment) &&
           !prepared.compilerFile.isEmpty() &&
           FileStamp::of(prepared.compilerFile) == prepared.compilerStamp &&
           // A source folder that was missing may have been made since.
           !(!prepared.missingFolder.isEmpty() && isFolder(prepared.missingFolder));
}

std::optional<QString> workOutStart(const BuildCommands& commands, const QString& missingFolder,
                                    PreparedStart& prepared) {
    // The actions differ only in their arguments.
    const LaunchCommand& command = commands.front();
    prepared.launcherEnvironment = launcherEnvironment();
    // Descriptors 0 to 2 are the compiler's input and output: never files the launcher opens.
    reserveStandardDescriptors();

    // The compilers are Windows programs: where wine is installed it runs them.
    QStringList programPart{command.program};
    prepared.throughWine =
        isWindowsProgramName(command.program) || startsLikeWindowsProgram(command.program);
    if (prepared.throughWine) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        // On a refusal compilerFile is still unset, so a freshly made `prepared` left like this
        // never passes stillHolds.
        if (const std::optional<QString> refusal = wineRefusal(command.program, wine))
            return refusal;
        programPart.prepend(wine);
        prepared.wineDriveC = wineDriveC();
        prepared.wine = wine + u'|' + winePrefix();
        // The stamp needs a path that stat understands, while programPart keeps the compiler's
        // path as the command gives it.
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
    // Pointers are taken only once addedVariables is complete; data() detaches each array, so its
    // buffer is its own.
    for (QByteArray& variable : prepared.addedVariables)
        prepared.envp.push_back(variable.data());
    prepared.envp.push_back(nullptr);

    // Everything here is appended, so `prepared` must come in fresh. Wine, the compiler and two
    // arguments make an argv of five entries, the null included.
    for (std::size_t action = 0; action < buildActionCount; ++action) {
        std::vector<QByteArray>& arguments = prepared.arguments[action];
        for (const QString& argument : commands[action].arguments)
            arguments.push_back(QFile::encodeName(argument));
        std::vector<char*>& argv = prepared.argv[action];
        for (QByteArray& part : prepared.programPart)
            argv.push_back(part.data());
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
    }

    QString folder = command.workingFolder;
    if (isWindowsPath(folder))
        folder = unixPathOfWinePath(folder);
    prepared.folder = QFile::encodeName(folder);
    // The exchange leaves `folder` empty, which means the launcher's folder. The caller's
    // `missingFolder` counts only when the command names no folder.
    if (!prepared.folder.isEmpty() && !isFolder(prepared.folder))
        prepared.missingFolder = std::exchange(prepared.folder, QByteArray());
    else if (prepared.folder.isEmpty())
        prepared.missingFolder = QFile::encodeName(missingFolder);
    return std::nullopt;
}
