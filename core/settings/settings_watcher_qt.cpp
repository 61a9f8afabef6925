#include "settings_watcher.h"

#include "settle_time.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

struct SettingsFileWatcher::Watch {
    QFileSystemWatcher watcher;

    void watchFile(const QString& path) {
        // The watch of a file replaced by another ends with the old one: the new one is
        // watched anew, once it is there.
        if (!watcher.files().contains(path) && QFileInfo::exists(path))
            watcher.addPath(path);
    }
};

SettingsFileWatcher::SettingsFileWatcher(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
    , watch_(std::make_unique<Watch>()) {
    settle_.setSingleShot(true);
    settle_.setInterval(fileSettleMs);
    const auto onEvent = [this] {
        watch_->watchFile(path_);
        noticed();
    };
    connect(&watch_->watcher, &QFileSystemWatcher::fileChanged, this, onEvent);
    connect(&watch_->watcher, &QFileSystemWatcher::directoryChanged, this, onEvent);
    connect(&settle_, &QTimer::timeout, this, [this] {
        // Watched anew: after a rename over it, the name may stand for another file than the
        // one watched (the old one lives on under another name it had).
        watch_->watcher.removePath(path_);
        watch_->watchFile(path_);
        emit changed();
    });
    // The folder tells of a file renamed over the old one; the file, of a write in place.
    watch_->watcher.addPath(QFileInfo(path_).absolutePath());
    watch_->watchFile(path_);
}

SettingsFileWatcher::~SettingsFileWatcher() = default;
