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
    for (char** variable = environ; *variable; ++variable, ++i) {
        if (i == entries.size() || entries[i] != *variable)
            return false;
    }
    return i == entries.size();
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

} // namespace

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

void forgetPreparedStart() {
    lastPrepared().reset();
}
