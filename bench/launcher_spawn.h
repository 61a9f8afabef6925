#pragma once

// A start with exactly what the launcher promises each compiler, and nothing else: a
// session of its own, every signal at its default and none blocked, standard output and
// error into a new pipe, no descriptor above 2. The floors start the stand-in this way, so
// that their figures and the launcher's compare like with like.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

namespace bench {

class LauncherSpawn {
public:
    LauncherSpawn() {
        posix_spawnattr_init(&attributes_);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_,
                                 static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETSIGMASK));
    }
    ~LauncherSpawn() { posix_spawnattr_destroy(&attributes_); }
    LauncherSpawn(const LauncherSpawn&) = delete;
    LauncherSpawn& operator=(const LauncherSpawn&) = delete;

    // Starts argv[0]; returns the pipe's reading end (the caller reads it to its end and
    // closes it), or -1 when the start failed.
    int start(char* const argv[], char* const envp[]) {
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid;
        const int error = posix_spawn(&pid, argv[0], &actions, &attributes_, argv, envp);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        if (error != 0) {
            close(output[0]);
            return -1;
        }
        fcntl(output[0], F_SETFL, O_NONBLOCK);
        return output[0];
    }

private:
    posix_spawnattr_t attributes_;
};

// Reads what is there; true once the writing end is closed (the caller then closes `fd`).
inline bool drainOutput(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length > 0)
            continue;
        return length == 0;
    }
}

} // namespace bench
