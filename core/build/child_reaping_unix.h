#pragma once

#include <sys/types.h>

// Every child the launcher starts is reaped when it ends, so that none is left as a zombie:
// SIGCHLD only wakes the event loop, which then asks each child that is followed whether it
// has ended.

// A child that reaps itself (a compiler's run, which wants its exit status).
class ReapedChild {
public:
    virtual void reapIfEnded() = 0;

protected:
    ~ReapedChild() = default;
};

// Listens for SIGCHLD, once; called before each start.
void watchChildEnds();

void followChild(ReapedChild* child);
void stopFollowingChild(ReapedChild* child);

// A program started apart from the builds (an editor, the waiting wine): reaped when it ends.
void followStartedProgram(pid_t pid);
bool startedProgramRuns(pid_t pid);
