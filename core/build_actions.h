#pragma once

#include "settings.h"

#include <QString>
#include <QStringList>
#include <optional>

// The values of Settings::selectedCompiler that name a compiler; any other means none.
enum class CompilerVariant : qint16 { Blitz2D = 1, Blitz3D = 2, BlitzPlus = 3 };

// The three things a hotkey can ask for: F5, F6 and F7.
enum class BuildAction { Run, Debug, Exe };

inline constexpr auto designCaption = "Zandrell 1.0";
inline constexpr auto buildErrorPrompt = "Blitz Path Error";
inline constexpr auto buildErrorTitle = "Qarv Error!";

std::optional<CompilerVariant> currentVariant(const Settings& settings);

// The main window's caption for compiler n, or nothing when n names no compiler.
std::optional<QString> captionFor(int n);

// Makes compiler n (1, 2 or 3) current and returns the caption that goes with it.
std::optional<QString> selectCompiler(Settings& settings, int n);

// The command line as the user reads it: the compiler path, the action's switches and the
// source path in double quotes; empty when no compiler is current.
QString buildCommandLine(const Settings& settings, BuildAction action);

// What is really started: the compiler by its exact path with a separate argument list,
// so that no blank or quote in either path changes what runs.
struct LaunchCommand {
    QString program;
    QStringList arguments;

    bool operator==(const LaunchCommand&) const = default;
};

// The compiler and its arguments, or nothing with `whyNot` saying why no compiler can run.
std::optional<LaunchCommand> launchCommandFor(const Settings& settings, BuildAction action,
                                              QString* whyNot);

// Starts the current compiler on the source file and does not wait for it. Returns nothing on
// success, or the cause of the failure for the error box's detail text.
std::optional<QString> runBuildAction(const Settings& settings, BuildAction action);
