#include "lifecycle.h"

#include <cstdio>

bool Lifecycle::startUp(const QString& appFolder, QString* error) {
    appFolder_ = appFolder;
    cfgPath_ = settingsPathIn(appFolder_);
    std::optional<Settings> loaded = loadSettings(cfgPath_, error);
    if (!loaded)
        return false;
    settings_ = *loaded;
    return true;
}

void Lifecycle::updateSettings(const std::function<void(Settings&)>& change) {
    const Settings before = settings_;
    change(settings_);
    if (settings_ == before)
        return;
    QString error;
    if (!saveSettings(cfgPath_, settings_, &error))
        std::fprintf(stderr, "zandrell: %s\n", qPrintable(error));
}

bool Lifecycle::shutDown(const ShutdownSteps& steps) {
    if (shutDown_)
        return false;
    shutDown_ = true;

    cfgPath_ = settingsPathIn(appFolder_);
    QString error;
    if (!saveSettings(cfgPath_, settings_, &error)) {
        exitCode_ = 1;
        std::fprintf(stderr, "zandrell: %s\n", qPrintable(error));
        if (steps.reportSaveFailure)
            steps.reportSaveFailure(error);
    }
    if (steps.removeTrayIcon)
        steps.removeTrayIcon();
    if (steps.releaseHotkeys)
        steps.releaseHotkeys();
    if (steps.exitProgram)
        steps.exitProgram();
    return true;
}
