#include "process_start.h"

// Here the compiler has a console window of its own, where it writes what it has to say.
std::optional<QString> startCompiler(const LaunchCommand& command, CompilerRun** run) {
    if (run)
        *run = nullptr;
    return startDetached(command.program, command.arguments);
}

void reserveStandardDescriptors() {}
