#pragma once

#include "settings.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The values of Settings::selectedCompiler that name a compiler; any other means none.
enum class CompilerVariant : qint16 { Blitz2D = 1, Blitz3D = 2, BlitzPlus = 3 };

// The three things a hotkey can ask for, F5, F6 and F7, and the compilers' own "compile
// only", which the command line asks for (zandrell --check).
enum class BuildAction { Run, Debug, Exe, Check };
inline constexpr std::size_t buildActionCount = 4;

inline constexpr auto designCaption = "Zandrell 1.0";
inline constexpr auto buildErrorPrompt = "Blitz Path Error";
inline constexpr auto buildErrorTitle = "Qarv Error!";

std::optional<CompilerVariant> currentVariant(const Settings& settings);

// The main window's caption for compiler n, or nothing when n names no compiler.
std::optional<QString> captionFor(int n);

// Makes compiler n (1, 2 or 3) current and returns the caption that goes with it.
std::optional<QString> selectCompiler(Settings& settings, int n);

// The command line as Windows gets it: the compiler path (in double quotes when it holds a
// blank), the action's switches and the source in double quotes as the compiler reads it from
// the source's folder (launchCommandFor's source argument), single blanks between; empty
// when no compiler is current.
QString buildCommandLine(const Settings& settings, BuildAction action);

// What is really started: the compiler by its exact path with a separate argument list,
// so that no blank or quote in either path changes what runs.
struct LaunchCommand {
    QString program;
    QStringList arguments;
    // The source file's folder, where the compiler looks for the files the source includes;
    // empty where there is none to go to, and the compiler starts in the launcher's folder.
    QString workingFolder;
    // NAME=value pairs the compiler gets on top of the launcher's own environment.
    QStringList environment;
    // The whole command line, for Windows, where a program parses its own (buildCommandLine).
    QString commandLine;

    bool operator==(const LaunchCommand&) const = default;
};

// A path written the Windows way: a drive letter ("C:\\..."), or backslashes and no slash.
bool isWindowsPath(const QString& path);

// The compiler path as the user gave it, made into the file to start: the path inside the
// double quotes of a quoted line, and a bare name looked up on PATH as a shell would.
QString compilerProgram(const QString& compilerLine);

// The compiler and its arguments, or nothing with `whyNot` saying why no compiler can run.
std::optional<LaunchCommand> launchCommandFor(const Settings& settings, BuildAction action,
                                              QString* whyNot);

// The current compiler asked for its list of commands with their syntax ("+k"), one a line:
// launchCommandFor's command with that one switch and no source.
std::optional<LaunchCommand> commandListCommandFor(const Settings& settings, QString* whyNot);

// The place of an error as the compilers report it: "file":row:col:row:col:message.
struct CompilerError {
    QString file;
    int line = 0;
    int column = 0;
    QString message;

    bool operator==(const CompilerError&) const = default;
};

// The first error line in a compiler's output, or nothing.
std::optional<CompilerError> firstCompilerError(const QString& output);

// A part of the compiler's output as editors are given it: one of its error lines with its
// line end, or the text between two of them.
struct OutputPiece {
    QString text;
    bool isError = false;

    bool operator==(const OutputPiece&) const = default;
};

// `output` in pieces, in order, each of the compiler's error lines ("file":row:col:row:col:
// message) written as compilers of C write them, which editors read without being told:
// FILE:LINE:COLUMN: error: MESSAGE, FILE the absolute path (`placeOf` makes a Unix path of
// wine's, and a relative one absolute). A FILE that holds a colon before a digit, which
// editors take for the end of the name (so "main.bb:1:1: error: y.bb" for "main.bb"), stays
// in the compiler's double quotes, where editors find no other file. The other lines stay as
// they are.
QList<OutputPiece> inEditorsErrorForm(const QString& output,
                                      const std::function<QString(const QString&)>& placeOf);

class CompilerRun;
class PreparedCompiler;
class WineKeeper;
struct SpawnedCompiler;

// Starts the current compiler on the source file and does not wait for it. Returns nothing on
// success, or the cause of the failure for the error box's detail text. Where the launcher
// reads the compiler's output, `run` (when given) receives the started compiler to watch; it
// lives until the compiler has ended and deletes itself after its finished() signal.
std::optional<QString> runBuildAction(const Settings& settings, BuildAction action,
                                      CompilerRun** run = nullptr);

// Starts `command` as the compilers start, worked out now (a compiler's own other commands,
// such as its list of commands); as runBuildAction does.
std::optional<QString> startLaunchCommand(const LaunchCommand& command, CompilerRun** run);

// The build actions of a running launcher, for its key presses. What a press needs that
// stays the same from press to press (the compiler's command for each action, and what its
// start rests on: PreparedCompiler) is worked out when the settings change, so that a press
// only looks at the compiler's file and starts it. The launcher's own folder is taken to stay
// as it was at start. A start that fails is tried once more with everything worked out anew,
// so that a change on disk is never hidden behind what was kept. Where the compiler runs
// through wine, that wine is kept up from one build to the next, and let go after
// `wineRest` without a build (WineKeeper).
//
// The keys' builds may also start at once on the thread that read the key, without waiting
// for the GUI thread (startAtOnce): only with the settings the keys build (prepare), while
// no other start is being made, and with everything for the start made ahead; the GUI thread
// follows such a start afterwards (followStartsMadeAtOnce).
class BuildStarter {
public:
    BuildStarter();
    explicit BuildStarter(std::chrono::milliseconds wineRest);
    ~BuildStarter();
    BuildStarter(const BuildStarter&) = delete;
    BuildStarter& operator=(const BuildStarter&) = delete;

    // Works out the starts for `settings`, the ones the keys build from now on; a no-op when
    // they are the ones prepared and still hold.
    void prepare(const Settings& settings);

    // From any thread: starts `action` with the keys' settings now, where that can be done
    // without the GUI thread; false where it cannot (the press then goes through
    // runBuildAction, which says why where it fails too).
    bool startAtOnce(BuildAction action);
    // No start at once until the next prepare(): the keys' settings are changing, or a press
    // must be answered otherwise (an error box, the end).
    void holdStartsAtOnce();
    // On the GUI thread: follows the starts made at once, each handed to `onStartedAtOnce`.
    void followStartsMadeAtOnce();
    using StartedAtOnce =
        std::function<void(CompilerRun* run, const LaunchCommand& command, BuildAction action)>;
    void onStartedAtOnce(StartedAtOnce handler) { startedAtOnce_ = std::move(handler); }

    // Which wine the compiler of `settings` runs through ("wine|prefix"), from its starts
    // (prepared now where needed); nothing where none or no compiler can run.
    std::optional<QString> wine(const Settings& settings);

    // runBuildAction above, through what was prepared (prepared now when `settings` differ
    // from the prepared ones).
    std::optional<QString> runBuildAction(const Settings& settings, BuildAction action,
                                          CompilerRun** run = nullptr);

    // The command of the last start that runBuildAction made (its program and command line
    // for the output window), until the next call; null after a failed one.
    const LaunchCommand* started() const { return started_; }

    // Whether a wine is being kept up for the builds.
    bool keepsWine() const;

private:
    // Around everything else that uses the prepared starts: no start at once meanwhile, and
    // those made before are followed first.
    class StartsAtOnceHeld {
    public:
        explicit StartsAtOnceHeld(BuildStarter& starter);
        ~StartsAtOnceHeld();
        StartsAtOnceHeld(const StartsAtOnceHeld&) = delete;
        StartsAtOnceHeld& operator=(const StartsAtOnceHeld&) = delete;

    private:
        BuildStarter& starter_;
    };
    void prepareFor(const Settings& settings);
    void armStartsAtOnce();
    bool followSpawnedAtOnce(); // true when there were any
    void workOut(const Settings& settings);
    bool needsWorkingOut(const Settings& settings) const;
    void noteStarted(BuildAction action, CompilerRun* run);
    const LaunchCommand* started_ = nullptr;

    std::optional<Settings> preparedFor_;
    QString whyNot_;
    // One command per BuildAction and their starts; none when no compiler can run (the reason
    // is worked out again at each press, which may find the compiler there by now).
    std::optional<std::array<LaunchCommand, buildActionCount>> commands_;
    std::unique_ptr<PreparedCompiler> compiler_;
    std::unique_ptr<WineKeeper> wine_;

    std::optional<Settings> keySettings_; // the keys' settings, while starts at once may be made
    StartedAtOnce startedAtOnce_;
    QMutex atOnce_; // guards the two below; the key's thread touches nothing else unarmed
    bool armed_ = false;
    std::vector<SpawnedCompiler> spawnedAtOnce_;
};
