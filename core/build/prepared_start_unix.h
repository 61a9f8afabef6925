#pragma once

#include "build_actions.h"
#include "process_start.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <ctime>
#include <optional>
#include <sys/types.h>
#include <vector>

// A file as it was: a compiler replaced or rebuilt since is looked at anew.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QByteArray& path);
    bool operator==(const FileStamp& other) const;
};

// What every start of one compiler rests on and that stays the same from press to press:
// whether it runs through wine and which wine, the launcher's environment with the
// compiler's variables, the working folder, each action's argument list, all in the system's
// encoding. Holds while the launcher's environment and the compiler's file are as they were.
struct PreparedStart {
    std::vector<char*> launcherEnvironment; // environ's entries when it was made
    QByteArray compilerFile;                // the file that runs; empty when unknown
    FileStamp compilerStamp;

    bool throughWine = false;
    QString wineDriveC;
    QString wine;                        // "wine|prefix" through wine; empty otherwise
    std::vector<QByteArray> programPart; // wine, then the compiler; or the compiler
    std::vector<QByteArray> addedVariables;
    std::vector<char*> envp;  // environ's entries, then addedVariables', then null
    QByteArray folder;        // where the compiler starts; empty: the launcher's folder
    QByteArray missingFolder; // the source's folder when it was not there
    // Per BuildAction: the arguments after programPart, and argv (programPart's, then these,
    // then null).
    std::array<std::vector<QByteArray>, buildActionCount> arguments;
    std::array<std::vector<char*>, buildActionCount> argv;
};

// Works out the starts of `commands` into `prepared` (which must stay where it is: it points
// into itself), or says why the compiler cannot start. Reads the compiler's header, looks
// for wine and its 32-bit half, checks the folder: what a press must not wait for.
// `missingFolder` (where given) is the source's folder that was not there.
std::optional<QString> workOutStart(const BuildCommands& commands, const QString& missingFolder,
                                    PreparedStart& prepared);

// Still good: the launcher's environment compared entry by entry, and one stat of the
// compiler's file (and of the source's folder where it was missing).
bool stillHolds(const PreparedStart& prepared);
