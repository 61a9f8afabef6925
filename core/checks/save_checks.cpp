#include "save_checks.h"

#include "settings_file.h"
#include "source_includes.h"

#include <QFileInfo>

SaveChecks::SaveChecks(QObject* parent)
    : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SaveChecks::noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SaveChecks::noticed);
    connect(&settle_, &QTimer::timeout, this, &SaveChecks::settled);
}

SaveChecks::Stamp SaveChecks::stampOf(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    // Read as the includes are: never waiting on a named pipe, never more than a source.
    SettingsFile reader(path);
    QString why;
    const std::optional<QByteArray> bytes = reader.read(4 * 1024 * 1024, &why);
    return {true, file.size(), file.lastModified(), bytes ? qHash(*bytes) : 0};
}

void SaveChecks::follow(const QString& source) {
    if (source == source_)
        return;
    source_ = source;
    settle_.stop();
    pending_ = false;
    watchFiles();
}

void SaveChecks::watchFiles() {
    files_ = source_.isEmpty() ? QStringList() : filesOfSource(source_);
    stamps_.clear();
    for (const QString& file : files_)
        stamps_.insert(file, stampOf(file));
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    // The folders tell of a file renamed over another (and of one that comes); the files, of a
    // write in place.
    QStringList paths;
    for (const QString& file : files_) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!paths.contains(folder))
            paths << folder;
        if (QFileInfo(file).isFile())
            paths << file;
    }
    if (!paths.isEmpty())
        watcher_.addPaths(paths);
}

void SaveChecks::noticed() {
    settle_.start();
}

void SaveChecks::settled() {
    // A folder tells of any file in it: only a change of a followed file is a save.
    bool saved = false;
    for (const QString& file : files_)
        saved = saved || stampOf(file) != stamps_.value(file);
    if (!saved)
        return;
    // The file saved may include others now.
    watchFiles();
    if (running_) {
        pending_ = true;
        return;
    }
    running_ = true;
    emit checkWanted();
}

bool SaveChecks::followedStampsAreCurrent() const {
    for (const QString& file : files_) {
        if (stampOf(file) != stamps_.value(file))
            return false;
    }
    return !settle_.isActive();
}

void SaveChecks::checkEnded() {
    running_ = false;
    if (!pending_)
        return;
    pending_ = false;
    running_ = true;
    emit checkWanted();
}
