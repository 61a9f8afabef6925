#include "output_keeper.h"

// Here no pipe of the launcher's stands between a started program and its output.
std::optional<int> runOutputKeeperIfAsked(int, char*[]) {
    return std::nullopt;
}

void startOutputKeeper() {}
