#include "settings_watcher.h"

#include <QFileInfo>

namespace {

// Long enough for an editor's save in steps (emptied, then written) to be over, short enough
// for the window to follow at once to the eye.
constexpr int settleMs = 150;

} // namespace

SettingsFileWatcher::SettingsFileWatcher(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SettingsFileWatcher::onEvent);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SettingsFileWatcher::onEvent);
    connect(&settle_, &QTimer::timeout, this, [this] {
        // Watched anew: after a rename over it, the name may stand for another file than the
        // one watched (the old one lives on under another name it had).
        watcher_.removePath(path_);
        watchFile();
        emit changed();
    });
    // The folder tells of a file renamed over the old one; the file, of a write in place.
    watcher_.addPath(QFileInfo(path_).absolutePath());
    watchFile();
}

void SettingsFileWatcher::onEvent() {
    watchFile();
    settle_.start();
}

void SettingsFileWatcher::watchFile() {
    // The watch of a file replaced by another ends with the old one: the new one is watched
    // anew, once it is there.
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_))
        watcher_.addPath(path_);
}
