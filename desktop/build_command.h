#pragma once

#include "command_line.h"

// zandrell --run, --debug, --exe and --check: the build, by the running launcher of this
// user and session when there is one (its output window, its error link), else by this
// command alone, with no window and no display. Prints all of the compiler's output on
// stdout and its errors, in the form editors read, on stderr, and returns the compiler's
// status (128 and the signal's number when a signal ended it); 1 when no build could be
// made, with the reason on stderr. A FILE that the settings' source includes builds that
// source.
int runBuildCommand(const CommandLine& command, int argc, char* argv[]);
