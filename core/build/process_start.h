#pragma once

#include "build_actions.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

class CompilerRun;
class HeldWine;

// A compiler spawned by PreparedCompiler::spawnAtOnce whose run is not followed yet; its
// output pipe is the compiler's spare until then.
struct SpawnedCompiler {
    BuildAction action = BuildAction::Run;
    long long pid = 0;
};

// The starts of one compiler, one command per BuildAction, with what they rest on worked
// out ahead: what does not change from one press to the next (on Unix the compiler's kind,
// wine, the environment, the folder, each action's argument list in the system's encoding,
// and the output pipe with the file actions that hand it to the compiler), so that a start
// only starts it. Starts the compiler without a shell and without waiting for it (on Windows
// with the command's commandLine, and no console window).
class PreparedCompiler {
public:
    virtual ~PreparedCompiler() = default;

    // False once what it was worked out from has changed under it (the compiler's file
    // replaced, rebuilt or gone, a missing folder made): a look at the compiler's file.
    virtual bool stillHolds() const = 0;

    // Starts `action`'s command. Returns nothing once it runs, or a sentence saying why the
    // system could not start it; `run` (when given) receives the running compiler, whose
    // output the launcher reads. A start that failed may succeed once everything is worked
    // out anew (something on disk changed: wine removed, the folder gone).
    virtual std::optional<QString> start(BuildAction action, CompilerRun** run) = 0;

    // A start in two halves, where the system can spawn from any thread (Unix): the first
    // half on the thread that read a key, the second later on this compiler's own thread.
    // Ready when everything a spawn needs is made (its output pipe among them).
    virtual bool readyToSpawnAtOnce() const { return false; }
    // The look at the compiler's file and the spawn, nothing more; nothing where either
    // fails (start() then says why). The caller makes sure that nothing else uses this
    // compiler meanwhile.
    virtual std::optional<SpawnedCompiler> spawnAtOnce(BuildAction) { return std::nullopt; }
    // The rest of that start: the run's watch, the next start's pipe.
    virtual CompilerRun* follow(const SpawnedCompiler&) { return nullptr; }

    // Which wine runs the compiler and in which prefix ("wine|prefix"), or nothing where it
    // does not run through wine (always on Windows).
    virtual std::optional<QString> wine() const = 0;

    // Starts a program that waits in that wine, with the environment the compiler gets, so
    // that wine stays up between builds (WineKeeper); null where it does not run through wine
    // or the program could not start.
    virtual std::unique_ptr<HeldWine> holdWine() const = 0;
};

using BuildCommands = std::array<LaunchCommand, buildActionCount>;

// Works out the starts of `commands` (which differ only in their arguments and command line),
// or says in `refusal` why the compiler cannot start and returns null: reads the compiler's
// header, looks for wine, checks the folder; what a press must not wait for. `missingFolder`,
// where given, is the source's folder that was not there: once it is, the starts no longer
// hold (the compiler is to start in it).
std::unique_ptr<PreparedCompiler> prepareCompiler(const BuildCommands& commands,
                                                  const QString& missingFolder, QString* refusal);

// Closes what is kept ready for the next compiler's start (on Unix its output pipe), at the
// end, once no key can start one; the next start would make it anew.
void closeSpareStartResources();

// Starts a program of the user's (an editor) as the compilers start: without a shell, with
// none of the launcher's descriptors but its output and errors (input from the null device),
// every signal at its default, in a session of its own so that it outlives the launcher, in
// `workingFolder`. `program` is a path. Returns nothing once it runs, or why it could not
// start.
std::optional<QString> startProgram(const QString& program, const QStringList& arguments,
                                    const QString& workingFolder);

// Puts /dev/null where the launcher was started with standard input, output or error closed,
// before anything else can take those numbers. Called first thing at start.
void reserveStandardDescriptors();
