#include "lifecycle.h"

#include "program_folder.h"
#include "settings_file.h"

#include <cstdio>

Lifecycle::Lifecycle() = default;
Lifecycle::~Lifecycle() = default;

bool Lifecycle::startUp(const QString& appFolder, QString* error) {
    cfgPath_ = settingsPathIn(appFolder);
    file_ = std::make_unique<SettingsFile>(cfgPath_);
    std::optional<LoadedSettings> loaded = readSettingsFile(*file_, error);
    if (!loaded)
        return false;
    settings_ = loaded->settings;
    form_ = loaded->form;
    return true;
}

QString Lifecycle::cfgPath() const {
    return shownPath(cfgPath_);
}

bool Lifecycle::save(const Settings& settings, QString* error) {
    if (!file_) {
        if (error)
            *error = QStringLiteral("No settings file was read, so none is saved.");
        return false;
    }
    SettingsFileForm written;
    const std::optional<QByteArray> content = serializeSettings(settings, form_, error, &written);
    if (!content || !writeSettingsFile(*file_, *content, error))
        return false;
    form_ = written;
    return true;
}

std::optional<QString> Lifecycle::updateSettings(const std::function<void(Settings&)>& change) {
    Settings changed = settings_;
    change(changed);
    if (changed == settings_)
        return std::nullopt;
    QString refusal;
    if (!serializeSettings(changed, form_, &refusal))
        return refusal;
    settings_ = changed;

    QString error;
    if (save(settings_, &error)) {
        saveFailureTold_ = false;
        return std::nullopt;
    }
    std::fprintf(stderr, "zandrell: %s\n", qPrintable(error));
    if (saveFailureTold_)
        return std::nullopt;
    saveFailureTold_ = true;
    return error;
}

bool Lifecycle::shutDown(const ShutdownSteps& steps) {
    if (shutDown_)
        return false;
    shutDown_ = true;

    QString error;
    if (!save(settings_, &error)) {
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
