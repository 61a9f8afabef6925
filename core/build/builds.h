#pragma once

#include "build_actions.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class CompilerRun;

// A build someone asked for: a key, a build command, a check after a save.
struct BuildRequest {
    BuildAction action = BuildAction::Run;
    // Built this once in place of the settings' source; empty for the source.
    QString file;
};

// How a start went: the running compiler and the folder it runs in, or why nothing started.
struct BuildResult {
    CompilerRun* run = nullptr;
    QString workingFolder;
    std::optional<QString> failure;

    bool started() const { return !failure; }
};

// The one door through which every build starts: a key press, a build command forwarded to
// the launcher or run alone, a check after a save. The doors only turn their input into a
// request; what starts, and what the output window hears of it, is decided here.
class Builds : public QObject {
    Q_OBJECT

public:
    // For a build command alone, which ends with its build: no wine is kept up after it.
    static constexpr std::chrono::milliseconds keepNoWine{0};

    explicit Builds(QObject* parent = nullptr);
    explicit Builds(std::chrono::milliseconds wineRest, QObject* parent = nullptr);

    // Works out what a key press needs for `settings`, the ones the keys build, so that the
    // press only starts.
    void prepare(const Settings& settings);
    // From the thread that read a key: `action` with the keys' settings, started now where
    // that needs nothing of the GUI thread (BuildStarter::startAtOnce); the output window
    // hears of it through started() once the GUI thread gets to it. False where the press
    // is to go through start().
    bool startAtOnce(BuildAction action);
    // No start at once until the next prepare(): the keys' settings are changing, an error
    // box is open, the program is ending.
    void holdStartsAtOnce();
    BuildResult start(const Settings& settings, const BuildRequest& request);
    // Which wine `request` would build through, from the same prepared starts that `start`
    // uses; nothing where none.
    std::optional<QString> wine(const Settings& settings, const BuildRequest& request);

signals:
    // A build started: the one place the output window hears of it. `commandLine` is how the
    // user reads the command, `program` the file started.
    void started(CompilerRun* run, const QString& commandLine, BuildAction action,
                 const QString& program);

private:
    BuildStarter starter_;
};
