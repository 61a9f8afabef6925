#pragma once

#include "settings.h"

#include <QString>
#include <functional>

// The launcher's state from start to end: the settings, where they live, and the shutdown
// that every way out passes through exactly once.
class Lifecycle {
public:
    // What the shutdown asks of the windows and the desktop, in this order after the save.
    struct ShutdownSteps {
        std::function<void(const QString& error)> reportSaveFailure;
        std::function<void()> removeTrayIcon;
        std::function<void()> releaseHotkeys;
        std::function<void()> exitProgram;
    };

    // Reads the settings from the folder's "bcc.cfg". On failure `error` says what is wrong
    // with which file, and nothing has been written.
    bool startUp(const QString& appFolder, QString* error);

    const Settings& settings() const { return settings_; }
    const QString& cfgPath() const { return cfgPath_; }

    // Changes the settings and saves them at once, so that nothing is lost even when the
    // process ends without a close request (the display going away). A failure here is
    // written to stderr; the save at shutdown tries again and reports it to the user.
    void updateSettings(const std::function<void(Settings&)>& change);

    // Saves, then runs the steps. Runs once; later calls return false and do nothing.
    bool shutDown(const ShutdownSteps& steps);
    bool hasShutDown() const { return shutDown_; }

    // 0 after a clean run, 1 when the last save failed.
    int exitCode() const { return exitCode_; }

private:
    Settings settings_;
    QString appFolder_;
    QString cfgPath_;
    bool shutDown_ = false;
    int exitCode_ = 0;
};
