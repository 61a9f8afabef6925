#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when another program may have changed the settings file: written where it stands, or
// replaced by a new file renamed over it, as many editors save. The file and its folder are
// watched through the system's notifications (inotify on Linux), so that nothing runs while
// nothing happens; a burst of changes (an editor's save in several steps) is told once it has
// settled.
class SettingsFileWatcher : public QObject {
    Q_OBJECT

public:
    explicit SettingsFileWatcher(const QString& path, QObject* parent = nullptr);

signals:
    void changed();

private:
    void onEvent();
    void watchFile();

    QString path_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};
