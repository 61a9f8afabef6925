#pragma once

#include "settings.h"

#include <QString>
#include <functional>
#include <memory>

class GuardedFile;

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
    // The settings file as the file functions reach it.
    const QString& cfgFilePath() const { return cfgPath_; }

    // Where the settings are kept when another program has changed the file while the
    // launcher held changes of its own: beside the file, named after it ("bcc.cfg.launcher");
    // where another file has that name, the first free one of "bcc.cfg.launcher-2" to
    // "bcc.cfg.launcher-10". A file of the launcher's own: never written through a link or
    // over a file that it did not make in this run.
    QString keptPath() const;

    // Changes the settings and saves them at once, so that nothing is lost even when the
    // process ends without a close request (the display going away). Returns what the user
    // must be told now, if anything: why the change was refused (a path the file cannot
    // keep; the settings are then as they were), that it could not be saved, or what became
    // of it when another program had changed the file (see followFile). A failed save is
    // told once, and again only after a save has worked in between; each is also written to
    // stderr, and the save at shutdown tries again.
    std::optional<QString> updateSettings(const std::function<void(Settings&)>& change);

    // Looks whether another program has changed the file since the launcher last read or
    // wrote it (every save looks too, the one at shutdown among them), and never writes over
    // such a change. A valid file is taken in as the settings. Where the launcher held
    // changes that the file never had (a save that failed), they are first written to
    // keptPath(), and the user is told; a file that is not valid now is left as it is, the
    // settings stay, and the user is told why. Returns what the user must be told, if
    // anything (also written to stderr); each outside version of the file is told once.
    std::optional<QString> followFile();

    // Saves, then runs the steps. Runs once; later calls return false and do nothing.
    bool shutDown(const ShutdownSteps& steps);
    bool hasShutDown() const { return shutDown_; }

    // 0 after a clean run, 1 when the last save failed and the settings were kept nowhere.
    int exitCode() const { return exitCode_; }

private:
    enum class Saved { Yes, Failed, ChangedOutside };
    Saved save(QString* message);
    std::optional<QString> takeOutsideChange(const QByteArray& content);
    // The settings hold changes that the file never had.
    bool hasUnsavedChanges() const { return settings_ != savedSettings_; }
    // ... and that are not in keptPath() either.
    bool keptNowhere() const;

    Settings settings_;
    // What the file held when the launcher last read or wrote it: its bytes, settings and form.
    QByteArray fileContent_;
    Settings savedSettings_;
    SettingsFileForm form_ = SettingsFileForm::standard();
    bool keep(const QByteArray& content, QString* why);
    std::optional<Settings> keptSettings_;  // last written to keptPath()
    std::unique_ptr<GuardedFile> keptFile_; // the file they were written to
    QByteArray toldOutsideContent_;         // the outside version last told about, and how
    QString toldOutsideText_;
    std::unique_ptr<GuardedFile> file_;
    QString cfgPath_;
    bool saveFailureTold_ = false;
    bool shutDown_ = false;
    int exitCode_ = 0;
};
