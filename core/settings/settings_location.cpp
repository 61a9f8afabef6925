#include "settings_location.h"

#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString cannotMake(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot make the settings file \"%1\": %2.")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

bool isInstalledCopy(const QString& appFolder) {
    // Not cleaned: the folder may be reached by a name whose ".." only the system resolves.
    return QFileInfo(appFolder + QStringLiteral("/" ZANDRELL_INSTALLED_MARKER)).isFile();
}

std::optional<SettingsLocation> findSettingsLocation(const QString& appFolder,
                                                     const QString& configFolder, QString* error) {
    if (!isInstalledCopy(appFolder))
        return SettingsLocation{appFolder, false};

    const QString cfgPath = settingsPathIn(configFolder);
    if (QFileInfo::exists(cfgPath))
        return SettingsLocation{configFolder, false};
    if (!QDir().mkpath(configFolder)) {
        if (error)
            *error = cannotMake(cfgPath, QStringLiteral("its folder cannot be made"));
        return std::nullopt;
    }
    // Made only where there is none, so that a file laid meanwhile by another start (on
    // another display) is kept.
    QFile file(cfgPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(cfgPath))
            return SettingsLocation{configFolder, false};
        if (error)
            *error = cannotMake(cfgPath, file.errorString());
        return std::nullopt;
    }
    const QByteArray empty = serializeSettings(Settings{});
    if (file.write(empty) != empty.size() || !file.flush()) {
        if (error)
            *error = cannotMake(cfgPath, file.errorString());
        file.remove();
        return std::nullopt;
    }
    return SettingsLocation{configFolder, true};
}
