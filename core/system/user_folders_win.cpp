// Windows: the user's local application data.
#include "user_folders.h"

#include <QStandardPaths>

// The generic locations leave out the application's name, so this and userDataFolder() give the
// same folder: names used under the two must not clash.
QString userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString userDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString userRuntimeFolder() {
    return {};
}
