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

// Descriptors the launcher inherited without close-on-exec would pass on to every program it
// starts. Where the spawn cannot close them itself, they are marked close-on-exec before each
// start.
void closeInheritedDescriptorsOnExec();

void setCloseOnExec(int fd);
void setNonBlocking(int fd);
bool isFolder(const QByteArray& path);

// "Cannot start "PROGRAM": REASON." for the system's error number.
QString cannotStart(const QString& program, int error);
