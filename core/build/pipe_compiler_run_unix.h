#pragma once

#include <QString>

#include <sys/types.h>

class CompilerRun;

// The run of a started compiler whose output and errors come through a pipe: read on the GUI
// thread as they come, the compiler reaped when it ends. Takes over `outputFd`, the pipe's
// reading end (non-blocking).
CompilerRun* followPipeCompilerRun(pid_t pid, int outputFd, bool throughWine,
                                   const QString& wineDriveC);
