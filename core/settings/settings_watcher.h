#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Tells when another program may have changed the settings file: written where it stands, or
// replaced by a new file renamed over it, as many editors save. The system tells of each
// change (inotify on Linux, a change notification of the folder on Windows), so that nothing
// runs while nothing happens; a burst of changes (an editor's save in several steps) is told
// once it has settled. One implementation per platform.
class SettingsFileWatcher : public QObject {
    Q_OBJECT

public:
    explicit SettingsFileWatcher(const QString& path, QObject* parent = nullptr);
    ~SettingsFileWatcher() override;

signals:
    void changed();

private:
    struct Watch;

    // Each notice of the system restarts the wait; the watch is renewed before `changed`.
    void noticed() { settle_.start(); }

    QString path_;
    QTimer settle_;
    std::unique_ptr<Watch> watch_;
};
