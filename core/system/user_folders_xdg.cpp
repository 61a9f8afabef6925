// The XDG base directories.
#include "user_folders.h"

#include <QDir>
#include <QFile>

namespace {

// An unset variable reads as an empty string, which is not absolute, so unset, empty and relative
// values all come back empty; "/a/../b/" comes back as "/b".
QString absoluteOrEmpty(const char* variable) {
    const QString value = QFile::decodeName(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

// With XDG_CACHE_HOME set to "cache", the value is dropped and .cache under the home folder is
// returned.
QString baseFolder(const char* variable, const QString& inHome) {
    const QString value = absoluteOrEmpty(variable);
    return value.isEmpty() ? QDir(QDir::homePath()).filePath(inHome) : value;
}

} // namespace

QString userConfigFolder() {
    return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString userDataFolder() {
    return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString userCacheFolder() {
    return baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

// Has no fallback under the home folder, so callers must handle an empty result.
QString userRuntimeFolder() {
    return absoluteOrEmpty("XDG_RUNTIME_DIR");
}
