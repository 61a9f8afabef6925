#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// A program of the launcher's own that waits in a wine prefix and, while it runs, holds wine's
// server and services up there: by wine's own rule they end a few seconds after the prefix's
// last program, and the next build would start them again (about a second). It ends by
// itself as soon as its input closes, when this is destroyed or the launcher ends, however
// it ends; wine's server then follows its own rule and never takes another program with it.
class HeldWine {
public:
    virtual ~HeldWine() = default;
    virtual bool isRunning() = 0;
};

class PreparedCompiler;

// Keeps the compiler's wine up from one build to the next while the user builds. Lets go after
// `rest` without a build (a rest of zero keeps nothing), when the compiler no longer runs through
// that wine, and when it is destroyed: while it holds on, wine's device host wakes some thousand
// times a second, which the launcher must not cost while nobody builds.
class WineKeeper {
public:
    static constexpr std::chrono::milliseconds defaultRest = std::chrono::minutes(10);

    explicit WineKeeper(std::chrono::milliseconds rest = defaultRest);
    ~WineKeeper();
    WineKeeper(const WineKeeper&) = delete;
    WineKeeper& operator=(const WineKeeper&) = delete;

    // A build through `wine` (PreparedCompiler::wine; nothing: not through wine) ended: that
    // wine is kept up for `rest` from now, where the settings still build through it.
    void keepFor(const std::optional<QString>& wine);
    // The settings now build with `compiler` (null: no compiler), which starts the waiting
    // program from then on and outlives this call until the next: lets go unless it runs
    // through the wine that is kept.
    void followSettings(const PreparedCompiler* compiler);
    void letGo();
    bool isKeeping() const { return held_ != nullptr; }
    // The timer that lets go; also the context of what a build's end calls.
    QObject* context() { return &restTimer_; }

private:
    QTimer restTimer_;
    QString heldWine_;
    // The wine the settings build through, as followSettings was last told.
    std::optional<QString> followedWine_;
    const PreparedCompiler* followed_ = nullptr;
    std::unique_ptr<HeldWine> held_;
};
