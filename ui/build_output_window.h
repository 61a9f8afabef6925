#pragma once

#include "build_actions.h"
#include "compiler_run.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

// The launcher's window for what a compiler said: the command line, the output, how the
// compiler ended and the place of its first error. It never takes the focus when it shows,
// so that the keys typed in the user's editor stay there.
class BuildOutputWindow : public QWidget {
    Q_OBJECT

public:
    BuildOutputWindow();

    // Shows `run` from now on, as it stands and then as it goes on.
    void present(CompilerRun* run, const QString& commandLine, BuildAction action);
    // Brings what is shown up to date when `run` is the one shown.
    void refresh(CompilerRun* run);
    bool isShowing(const CompilerRun* run) const { return run && run == shown_; }

private:
    QPointer<CompilerRun> shown_;
    BuildAction action_ = BuildAction::Run;
    QLabel* commandLine_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* errorPlace_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
};
