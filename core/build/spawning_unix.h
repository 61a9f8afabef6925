#pragma once

#include <QByteArray>
#include <QString>

#include <spawn.h>

// What every program the launcher starts gets, and the few system calls around a start.

// Every signal at its default, none blocked, and a session of its own, so that the program
// outlives the launcher and its terminal.
const posix_spawnattr_t& detachedSpawnAttributes();

// The file actions of a start of a program of the user's: what the caller adds (its standard
// descriptors), then every other descriptor closed, and the program's folder. Where the C
// library cannot change the child's folder, the launcher steps into it for the start and
// back out when this goes.
class UserProgramFileActions {
public:
    UserProgramFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~UserProgramFileActions();
    UserProgramFileActions(const UserProgramFileActions&) = delete;
    UserProgramFileActions& operator=(const UserProgramFileActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

    // Last, after the caller's own: the descriptors from 3 on closed (after the caller's
    // dup2 from them), and `folder` entered where it is one.
    void closeTheRestAndEnter(const QByteArray& folder);

private:
    posix_spawn_file_actions_t actions_;
    int savedFolder_ = -1;
};

// The file actions of every start of one compiler, made ahead for many: output and errors
// into the pipe whose writing end is `outputWriteEnd`, input the launcher's, every other
// descriptor closed, and the compiler's folder. Made anew when the pipe's number or the folder
// changes.
class CompilerFileActions {
public:
    CompilerFileActions() = default;
    ~CompilerFileActions();
    CompilerFileActions(const CompilerFileActions&) = delete;
    CompilerFileActions& operator=(const CompilerFileActions&) = delete;

    void make(int outputWriteEnd, const QByteArray& folder);
    bool isFor(int outputWriteEnd) const { return made_ && outputWriteEnd_ == outputWriteEnd; }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

    // Around each spawn: where the C library cannot change the child's folder, the launcher
    // steps into it for the start and back out when this goes.
    class FolderEntered {
    public:
        explicit FolderEntered(const CompilerFileActions& actions);
        ~FolderEntered();
        FolderEntered(const FolderEntered&) = delete;
        FolderEntered& operator=(const FolderEntered&) = delete;

    private:
        int savedFolder_ = -1;
    };

private:
    void destroy();
    posix_spawn_file_actions_t actions_{};
    bool made_ = false;
    int outputWriteEnd_ = -1;
    QByteArray folder_;
};

// Descriptors the launcher inherited without close-on-exec would pass on to every program it
// starts. Where the spawn cannot close them itself, they are marked close-on-exec before each
// start.
void closeInheritedDescriptorsOnExec();

void setCloseOnExec(int fd);
void setNonBlocking(int fd);
bool isFolder(const QByteArray& path);

// "Cannot start "PROGRAM": REASON." for the system's error number.
QString cannotStart(const QString& program, int error);
