#pragma once

#include "settings.h"

#include <QString>
#include <functional>
#include <memory>

class SettingsFile;

// The launcher's state from start to end: the settings, the file they live in, and the
// shutdown that every way out passes through exactly once.
class Lifecycle {
public:
    // What the shutdown asks of the windows and the desktop, in this order after the save.
    struct ShutdownSteps {
        std::function<void(const QString& error)> reportSaveFailure;
        std::function<void()> removeTrayIcon;
        std::function<void()> releaseHotkeys;
        std::function<void()> exitProgram;
    };

    Lifecycle();
    ~Lifecycle();

    // Reads the settings from the folder's "bcc.cfg" and holds the folder from then on: the
    // file saved is the one read, wherever the folder goes. On failure `error` says what is
    // wrong with which file, and nothing has been written.
    bool startUp(const QString& appFolder, QString* error);

    const Settings& settings() const { return settings_; }
    // The settings file as people read it (see shownPath()).
    QString cfgPath() const;

    // Changes the settings and saves them at once, so that nothing is lost even when the
    // process ends without a close request (the display going away). Returns what the user
    // must be told now, if anything: why the change was refused (a path the file cannot
    // keep; the settings are then as they were), or that it could not be saved. A failed
    // save is told once, and again only after a save has worked in between; each is also
    // written to stderr, and the save at shutdown tries again.
    std::optional<QString> updateSettings(const std::function<void(Settings&)>& change);

    // Saves, then runs the steps. Runs once; later calls return false and do nothing.
    bool shutDown(const ShutdownSteps& steps);
    bool hasShutDown() const { return shutDown_; }

    // 0 after a clean run, 1 when the last save failed.
    int exitCode() const { return exitCode_; }

private:
    bool save(const Settings& settings, QString* error);

    Settings settings_;
    SettingsFileForm form_ = SettingsFileForm::standard();
    std::unique_ptr<SettingsFile> file_;
    QString cfgPath_;
    bool saveFailureTold_ = false;
    bool shutDown_ = false;
    int exitCode_ = 0;
};
