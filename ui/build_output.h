#pragma once

#include "build_actions.h"

#include <QObject>

#include <memory>

class BuildOutputWindow;
class CompilerRun;

// Watches the compilers the launcher starts and shows what a build had to say in one small
// window of the launcher: the output of a build that failed or reported an error, the wait
// while wine prepares itself, and where F7's executable landed.
class BuildOutput {
public:
    BuildOutput();
    ~BuildOutput();
    BuildOutput(const BuildOutput&) = delete;
    BuildOutput& operator=(const BuildOutput&) = delete;

    // `commandLine` is how the user reads the command that runs.
    void watch(CompilerRun* run, const QString& commandLine, BuildAction action);

private:
    std::unique_ptr<BuildOutputWindow> window_;
    // What the runs' signals are delivered through: gone with this, a run that ends later
    // (its compiler outlives the window) calls nothing.
    QObject receiver_;
};
