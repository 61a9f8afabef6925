#pragma once

#include "build_actions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ctime>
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
// compiler's variables, the working folder, all in the system's encoding. Kept while the
// command, the launcher's environment and the compiler's file are as they were.
struct PreparedStart {
    // What it was made from.
    QString program;
    QString workingFolder;
    QStringList environment;
    std::vector<char*> launcherEnvironment; // environ's entries when it was made
    QByteArray compilerFile;                // the file that runs; empty when unknown
    FileStamp compilerStamp;

    // What it made.
    bool throughWine = false;
    QString wineDriveC;
    std::vector<QByteArray> programPart; // wine, then the compiler; or the compiler
    std::vector<QByteArray> addedVariables;
    std::vector<char*> envp;  // environ's entries, then addedVariables', then null
    QByteArray folder;        // where the compiler starts; empty: the launcher's folder
    QByteArray missingFolder; // the source's folder when it was not there
};

// What was worked out for `command`, made anew when anything it rests on has changed; null
// with `refusal` saying why when the compiler cannot start.
const PreparedStart* preparedFor(const LaunchCommand& command, QString* refusal);

// Drops what was worked out: the next start looks at all of it anew.
void forgetPreparedStart();
