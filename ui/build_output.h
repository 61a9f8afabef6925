#pragma once

#include "build_actions.h"
#include "build_loop.h"

#include <QObject>

#include <memory>

class BuildOutputWindow;
class CompilerRun;
class QWidget;

// Follows the builds the launcher starts (the build loop) and shows what there is to say in
// one small window of the launcher: open, it turns to each new build at once; a build with news
// (a failure or an error, the wait while wine prepares itself, where F7's executable landed, a
// font wine lacks) opens it or brings it above the other windows.
class BuildOutput {
public:
    // `cfgPath` is bcc.cfg's: the editor command is kept beside it. The window opens beside
    // `mainWindow`.
    BuildOutput(const QString& cfgPath, QWidget* mainWindow);
    ~BuildOutput();
    BuildOutput(const BuildOutput&) = delete;
    BuildOutput& operator=(const BuildOutput&) = delete;

    // `commandLine` is how the user reads the command that runs, `compiler` the file started.
    // Called after the start.
    void watch(CompilerRun* run, const QString& commandLine, BuildAction action,
               const QString& compiler);

private:
    void onNewestChanged(bool justEnded);

    QString editorSettingsPath_;
    QWidget* mainWindow_;
    std::unique_ptr<BuildOutputWindow> window_;
    // The build the window was last brought to the front for.
    quint64 presented_ = 0;
    // Declared last, so that it goes first: the builds' signals reach nothing of the rest then.
    BuildLoop loop_;
};
