#pragma once

// The output pipes of the compilers, made ahead and handed to the keeper (output_keeper.h)
// off the key path: one pipe is always kept ready for the next start, its reading end already
// with the keeper, so that a press only hands its writing end to the compiler. From then on
// the pipe has a reader until its writers are gone, whether the launcher lives or not. While
// no keeper runs, the launcher is its only reader. Idle, the spare costs two descriptors and
// no wake-up.

#include <sys/types.h>

// Both ends close-on-exec, the reading end non-blocking (the writing end is the compiler's
// output as it is).
struct OutputPipe {
    int readEnd = -1;
    int writeEnd = -1;
    bool isOpen() const { return readEnd >= 0; }
};

// The pipe kept ready for the next start, made (and handed to the keeper) now where there is
// none; closed ends when it cannot be made.
const OutputPipe& spareOutputPipe();

// The spare as it is now, made or not: what a start from another thread may use.
const OutputPipe& currentSpareOutputPipe();
// Hands the spare over to a start that has used it; the caller closes its ends. The next
// spare is made by spareOutputPipe.
OutputPipe takeSpareOutputPipe();

// Closes the spare's ends.
void closeSpareOutputPipe();

// Tells the keeper which program was just started writing into that pipe: the keeper keeps the
// pipe while that program runs, and lets it go at its end even where something it started still
// holds the pipe (wine's services, started by the first build through wine, stay up for as long
// as the prefix is used), so that the keeper never outlives the launcher for them.
void keepOutputWhileRuns(int pipeReadEnd, pid_t writer);
