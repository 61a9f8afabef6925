#include "windowed_twin.h"

// This executable is the launcher itself.
std::optional<int> startLauncherFromTwin() {
    return std::nullopt;
}

QString launcherFile(const QString& ownFile) {
    return ownFile;
}
