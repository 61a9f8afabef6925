/*
 * Puts builds through one BuildStarter and tells of their starts with started(). start() emits
 * that signal itself before it returns. startAtOnce() only starts the compiler and queues the
 * follow-up to this object's thread; for such starts the callback set in the constructor emits the
 * signal.
 */
#include "builds.h"

#include "compiler_run.h"
#include "wine_keeper.h"

#include <QFileInfo>

Builds::Builds(QObject* parent)
    : Builds(WineKeeper::defaultRest, parent) {}

Builds::Builds(std::chrono::milliseconds wineRest, QObject* parent)
    : QObject(parent)
    , starter_(wineRest) {
    starter_.onStartedAtOnce(
        [this](CompilerRun* run, const LaunchCommand& command, BuildAction action) {
            emit started(run, command.commandLine, action, command.program);
        });
}

void Builds::prepare(const Settings& settings) {
    starter_.prepare(settings);
}

bool Builds::startAtOnce(BuildAction action) {
    if (!starter_.startAtOnce(action))
        return false;
    QMetaObject::invokeMethod(
        this, [this] { starter_.followStartsMadeAtOnce(); }, Qt::QueuedConnection);
    return true;
}

void Builds::holdStartsAtOnce() {
    starter_.holdStartsAtOnce();
}

namespace {

Settings builtBy(const Settings& settings, const BuildRequest& request) {
    Settings built = settings;
    // Only the copy changes, so the file counts for this build alone: with srcPath a.bb and a
    // request for b.bb, b.bb is built and the caller's settings still say a.bb.
    if (!request.file.isEmpty())
        built.srcPath = request.file;
    return built;
}

} // namespace

std::optional<QString> Builds::wine(const Settings& settings, const BuildRequest& request) {
    return starter_.wine(builtBy(settings, request));
}

BuildResult Builds::start(const Settings& settings, const BuildRequest& request) {
    const Settings built = builtBy(settings, request);
    BuildResult result;
    result.failure = starter_.runBuildAction(built, request.action, &result.run);
    // After a failure the run stays null, the folder stays empty and no signal is sent.
    if (!result.started())
        return result;
    result.workingFolder = QFileInfo(built.srcPath).absolutePath();
    // What was worked out for the start: nothing more is looked up on the key's way.
    const LaunchCommand* command = starter_.started();
    emit started(result.run, command->commandLine, request.action, command->program);
    return result;
}
