#pragma once

#include "build_actions.h"

#include <QString>
#include <QStringList>
#include <optional>

// Starts the compiler as `command` says, without a shell and without waiting for it (on
// Windows with `command.commandLine` as its command line, and no console window). Returns
// nothing once it runs, or a sentence saying why it could not be started; `run` (when given)
// receives the running compiler, whose output the launcher reads.
std::optional<QString> startCompiler(const LaunchCommand& command, CompilerRun** run);

// Starts a program of the user's (an editor) as the compilers start: without a shell, with
// none of the launcher's descriptors but its output and errors (input from the null device),
// every signal at its default, in a session of its own so that it outlives the launcher, in
// `workingFolder`. `program` is a path. Returns nothing once it runs, or why it could not
// start.
std::optional<QString> startProgram(const QString& program, const QStringList& arguments,
                                    const QString& workingFolder);

// Works out ahead what startCompiler needs for `command` and does not change from one start
// to the next (on Unix: the compiler's kind, wine, the environment, the folder), so that the
// start itself only starts it. startCompiler checks again cheaply that it still holds, and
// works it out anew after a start that failed.
void prepareStart(const LaunchCommand& command);

// Puts /dev/null where the launcher was started with standard input, output or error closed,
// before anything else can take those numbers. Called first thing at start.
void reserveStandardDescriptors();
