#pragma once

#include "build_actions.h"
#include "runtime_font.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class CompilerRun;

// The builds the launcher started, as the output window tells of them: how many run, and
// for the newest what runs, that it is running, then how it ended, its output and the place
// of its first error. Only the newest build's output is kept; older ones are counted while
// they run. Knows nothing of windows.
class BuildLoop : public QObject {
    Q_OBJECT

public:
    BuildLoop();
    ~BuildLoop() override;

    // A compiler just started; it is the newest build from now on. Called after the start.
    // `compiler` is the file started, in its product's bin folder.
    void add(CompilerRun* run, const QString& commandLine, BuildAction action,
             const QString& compiler);

    bool hasBuild() const { return number_ > 0; }
    // Counts the builds of this run of the launcher, from 1.
    quint64 newestNumber() const { return number_; }
    BuildAction newestAction() const { return action_; }
    bool newestHasEnded() const { return ended_; }
    // How many of the builds started are still running, the newest included.

    // What is said about the newest build.
    QString commandLineText() const;
    QString statusText() const;
    const QString& outputText() const { return text_; }
    // Its first error, with the file as a Unix path (wine's drives through the prefix).
    const std::optional<CompilerError>& firstError() const { return error_; }
    // The first error's place as a sentence, "no errors" after a good build, else empty.
    QString resultText() const;
    // That several builds run at once, or empty.
    QString runningText() const;
    // That wine's prefix lacks the font every Blitz3D program loads, or empty.
    QString missingFontText() const;
    // Where that font belongs in the prefix, while it lacks it; else empty.
    QString missingFontPath() const { return missingFont_ ? missingFont_->place : QString(); }
    // True when the newest build has news the user must see: a failure, an error, a long
    // wait for wine, where F7's executable landed, a missing font.
    bool hasSomethingToSay() const;

    // Copies wine's own coure.fon into the prefix; nothing, or why it could not.
    std::optional<QString> copyMissingFont();

signals:
    // The newest build changed: it is new, its output grew, or it has just ended.
    void newestChanged(bool isNew, bool justEnded);
    // A build other than the newest ended, or the font was copied.
    void othersChanged();

private:
    void follow(CompilerRun* run);
    void takeOutput(const CompilerRun& run);

    std::vector<QPointer<CompilerRun>> running_;
    QPointer<CompilerRun> newest_;
    quint64 number_ = 0;
    QString commandLine_;
    QString compiler_;
    BuildAction action_ = BuildAction::Run;
    bool throughWine_ = false;
    QString driveC_; // what "c:" of F7's "-o c:\bin.exe" stands for; empty when unknown
    bool ended_ = false;
    int exitStatus_ = 0;
    int endingSignal_ = 0;
    QString signalName_;
    bool stopped_ = false; // by the launcher, for a newer build
    bool outputWasCut_ = false;
    QString text_;
    std::optional<CompilerError> error_;
    std::optional<RuntimeFont> missingFont_; // while the prefix lacks the runtime's font
};
