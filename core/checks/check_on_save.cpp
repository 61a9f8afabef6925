/*
 * Connects the watching of a source to quiet compiler runs. SaveChecks asks for a check, runCheck
 * starts it through Builds, and the run's end is reported back with checkEnded, which may ask for
 * the next one at once. When a save overtakes a running check, that run is stopped and its end
 * leads to the newer check.
 */
#include "check_on_save.h"

#include "compiler_run.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

CheckOnSave::CheckOnSave(Builds& builds, std::function<bool()> mayStart,
                         std::chrono::milliseconds toldAfter, QObject* parent)
    : QObject(parent)
    , builds_(builds)
    , mayStart_(std::move(mayStart))
    , toldAfter_(toldAfter) {
    connect(&saveChecks_, &SaveChecks::checkWanted, this, &CheckOnSave::runCheck);
    connect(&saveChecks_, &SaveChecks::checkOutdated, this, &CheckOnSave::stopOutdatedCheck);
}

void CheckOnSave::follow(const Settings& settings, bool on) {
    settings_ = settings;
    const QString& source = settings.srcPath;
    // A Windows path on a system that does not read them is wine's to find; the compiler says
    // what is wrong with it. On Windows every source is one.
    const bool forWine = isWindowsPath(source) && QDir::separator() != u'\\';
    const bool follow = on && !source.isEmpty() && !forWine;
    // An empty path ends the following.
    saveChecks_.follow(follow ? QFileInfo(source).absoluteFilePath() : QString());
}

void CheckOnSave::runCheck() {
    if (!mayStart_()) {
        // Needed on each path without a run: SaveChecks counts the check as running until told,
        // and would only hold later saves as pending.
        saveChecks_.checkEnded();
        return;
    }
    // Quietly: no box; what keeps a check from starting is told once.
    const BuildResult result = builds_.start(settings_, {BuildAction::Check, {}});
    CompilerRun* run = result.run;
    if (!result.started() || !run) {
        saveChecks_.checkEnded();
        const QString text =
            QStringLiteral("Check on save: %1").arg(result.failure.value_or(QString()));
        if (text != toldFailure_) {
            toldFailure_ = text;
            emit notice(text);
        }
        return;
    }
    toldFailure_.clear();
    running_ = run;
    runningFor_.start();
    connect(run, &CompilerRun::finished, this, [this] {
        // Cleared first, because checkEnded can start the next check within this call and set
        // running_ again.
        running_ = nullptr;
        saveChecks_.checkEnded();
    });
}

void CheckOnSave::stopOutdatedCheck() {
    if (!running_)
        return;
    // Read before the stop, since a following check restarts this clock; 12345 ms passes the
    // default 10000 and is told as 12 s.
    const qint64 ranForMs = runningFor_.elapsed();
    running_->stop();
    if (ranForMs >= toldAfter_.count())
        emit notice(QStringLiteral("Check on save: a check had run for %1 s without ending (a "
                                   "compiler waiting on a dialog?); it was stopped, and the "
                                   "newer save is checked.")
                        .arg(ranForMs / 1000));
}
