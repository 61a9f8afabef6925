#pragma once

#include "build_actions.h"
#include "builds.h"
#include "save_checks.h"
#include "settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

class CompilerRun;

// Check on save as the launcher runs it: while the switch is on, the settings' source and its
// includes are followed (SaveChecks), and each save compiles the source, quietly, through the
// launcher's one door (Builds), which tells the output window. A save during a check stops that
// check and the newer save is checked: a check that never ends (a compiler held by a crash dialog)
// never holds back the next. The window only shows what comes of it.
class CheckOnSave : public QObject {
    Q_OBJECT

public:
    // A check stopped after running this long is told: a real one has ended well before.
    static constexpr std::chrono::milliseconds longCheck{10000};

    // `mayStart` says whether a check may start now (not once the launcher is ending).
    CheckOnSave(Builds& builds, std::function<bool()> mayStart,
                std::chrono::milliseconds toldAfter = longCheck, QObject* parent = nullptr);

    // Follows the source of `settings` while `on`; its checks are built with these settings.
    void follow(const Settings& settings, bool on);
    const SaveChecks& saveChecks() const { return saveChecks_; }

signals:
    // What keeps a check from starting (each cause once), or a check stopped after long.
    void notice(const QString& text);

private:
    void runCheck();
    void stopOutdatedCheck();

    Builds& builds_;
    std::function<bool()> mayStart_;
    std::chrono::milliseconds toldAfter_;
    Settings settings_;
    SaveChecks saveChecks_;
    QPointer<CompilerRun> running_;
    QElapsedTimer runningFor_;
    QString toldFailure_;
};
