#include "wine_keeper.h"

// Windows runs the compilers itself: there is no wine to keep.
std::optional<QString> wineOf(const LaunchCommand&) {
    return std::nullopt;
}

std::unique_ptr<HeldWine> holdWineOf(const LaunchCommand&) {
    return nullptr;
}
