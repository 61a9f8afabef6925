#pragma once

#include <spawn.h>
#include <sys/types.h>

// What every program the launcher starts gets (process_start_unix.cpp): every signal at its
// default, none blocked, and a session of its own, so that it outlives the launcher and its
// terminal.
const posix_spawnattr_t& detachedSpawnAttributes();

// Hands the keeper (output_keeper.h) a second reader of a compiler's output pipe: from then on
// the pipe has a reader until its writers are gone, whether the launcher lives or not. Does
// nothing while no keeper runs. Cheap enough for the key path: one message on a socket.
void keepOutputReadable(int pipeReadEnd);

// Tells the keeper which program was just started writing into that pipe: the keeper keeps the
// pipe while that program runs, and lets it go at its end even where something it started still
// holds the pipe (wine's services, started by the first build through wine, stay up for as long
// as the prefix is used), so that the keeper never outlives the launcher for them.
void keepOutputWhileRuns(int pipeReadEnd, pid_t writer);
