#include "wine_keeper.h"

#include "process_start.h"

WineKeeper::WineKeeper(std::chrono::milliseconds rest) {
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(rest);
    QObject::connect(&restTimer_, &QTimer::timeout, [this] { letGo(); });
}

WineKeeper::~WineKeeper() {
    letGo();
}

void WineKeeper::keepFor(const std::optional<QString>& wine) {
    // No rest: nothing is kept (a build command alone ends with its build).
    if (restTimer_.intervalAsDuration() <= std::chrono::milliseconds::zero())
        return;
    if (!wine) {
        letGo();
        return;
    }
    // The settings have moved on to another wine while this build ran.
    if (wine != followedWine_ || !followed_)
        return;
    // Started again where it ended under the launcher (a `wineserver -k` of the user's).
    if (!held_ || heldWine_ != *wine || !held_->isRunning()) {
        letGo();
        held_ = followed_->holdWine();
        if (!held_)
            return;
        heldWine_ = *wine;
    }
    restTimer_.start();
}

void WineKeeper::followSettings(const PreparedCompiler* compiler) {
    followed_ = compiler;
    followedWine_ = compiler ? compiler->wine() : std::nullopt;
    if (held_ && followedWine_ != heldWine_)
        letGo();
}

void WineKeeper::letGo() {
    restTimer_.stop();
    held_.reset();
    heldWine_.clear();
}
