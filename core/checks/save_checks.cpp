#include "save_checks.h"

#include "guarded_file.h"
#include "settle_time.h"
#include "source_includes.h"

#include <QFileInfo>
#include <QSet>

#include <utility>

namespace {

// Sources are text of a few hundred kilobytes at most.
constexpr qsizetype largestSource = 4 * 1024 * 1024;

// The folder `path` is in, or the nearest one above it that is there: a folder made again (a
// checkout, a copy unpacked) is told by the one it is made in.
QString nearestFolderOf(const QString& path) {
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        if (above == folder)
            break;
        folder = above;
    }
    return folder;
}

} // namespace

SaveChecks::SaveChecks(QObject* parent)
    : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(fileSettleMs);
    looker_.setMaxThreadCount(1);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SaveChecks::noticed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SaveChecks::noticed);
    connect(&settle_, &QTimer::timeout, this, &SaveChecks::startRound);
}

// A round under way ends first; the answer it posted goes with this object's events.
SaveChecks::~SaveChecks() {
    looker_.waitForDone();
}

SaveChecks::Stamp SaveChecks::stampOf(const QString& path, const Stamp& before) {
    const QFileInfo file(path);
    if (!file.exists())
        return {};
    Stamp now{true, file.size(), file.lastModified(), file.metadataChangeTime(), 0};
    if (before.exists && now.size == before.size && now.modified == before.modified &&
        now.metadataChanged == before.metadataChanged) {
        now.content = before.content;
        return now;
    }
    // Read as the includes are: never waiting on a named pipe, never more than a source. The
    // content tells a save that changed nothing (a look, a touch) from one that did.
    GuardedFile reader(path);
    QString why;
    const std::optional<QByteArray> bytes = reader.read(largestSource, &why);
    now.content = bytes ? qHash(*bytes) : 0;
    return now;
}

void SaveChecks::follow(const QString& source) {
    if (source == source_)
        return;
    source_ = source;
    ++generation_;
    settle_.stop();
    pending_ = false;
    files_.clear();
    stamps_.clear();
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    startRound();
}

void SaveChecks::noticed() {
    settle_.start();
}

void SaveChecks::startRound() {
    if (source_.isEmpty())
        return;
    if (looking_) {
        lookAgain_ = true;
        return;
    }
    looking_ = true;
    looker_.start(
        [this, generation = generation_, source = source_, files = files_, stamps = stamps_] {
            Round round = lookAgain(source, files, stamps);
            round.generation = generation;
            QMetaObject::invokeMethod(
                this, [this, round] { roundDone(round); }, Qt::QueuedConnection);
        });
}

void SaveChecks::roundDone(const Round& round) {
    looking_ = false;
    bool again = std::exchange(lookAgain_, false);
    // A round for an earlier source is dropped: the next one is on its way.
    if (round.generation == generation_)
        again = takeIn(round) || again;
    if (again)
        startRound();
    else if (!settle_.isActive())
        emit changesTakenIn();
}

// On the looker's thread: what changed since `stamps`, and after a save (or at the first
// look, with no files yet) the files the source includes now.
SaveChecks::Round SaveChecks::lookAgain(const QString& source, const QStringList& files,
                                        const Stamps& stamps) {
    Round round;
    round.files = files;
    for (const QString& file : files) {
        const Stamp before = stamps.value(file);
        const Stamp now = stampOf(file, before);
        if (now.exists != before.exists || now.content != before.content)
            round.saved = true;
        if (now.exists != before.exists || now.modified != before.modified ||
            now.metadataChanged != before.metadataChanged || now.size != before.size)
            round.changedFiles << file;
        round.stamps.insert(file, now);
    }
    if (files.isEmpty() || round.saved) {
        round.files = filesOfSource(source);
        Stamps followed;
        for (const QString& file : std::as_const(round.files)) {
            if (const auto known = round.stamps.constFind(file); known != round.stamps.cend()) {
                followed.insert(file, *known);
                continue;
            }
            followed.insert(file, stampOf(file, {}));
            round.changedFiles << file;
        }
        round.stamps = followed;
    }
    // A source that is gone is not checked: its folder may be being made again.
    round.saved = round.saved && QFileInfo::exists(source);
    // The folders tell of a file renamed over another (and of one that comes); the folders
    // above them, of a folder deleted, or renamed away and another renamed in; the files, of a
    // write in place.
    QStringList watched;
    for (const QString& file : std::as_const(round.files)) {
        const QString folder = nearestFolderOf(file);
        for (const QString& each : {folder, QFileInfo(folder).path()}) {
            if (!watched.contains(each))
                watched << each;
        }
        if (QFileInfo(file).isFile())
            watched << file;
    }
    round.watched = watched;
    return round;
}

// True when it watches paths it did not before: changes that came before their watch are
// looked for at once.
bool SaveChecks::takeIn(const Round& round) {
    files_ = round.files;
    stamps_ = round.stamps;
    const bool watchGrew = rewatch(round);
    if (round.saved) {
        if (!running_) {
            running_ = true;
            emit checkWanted();
        } else if (!pending_) {
            pending_ = true;
            emit checkOutdated();
        }
    }
    return watchGrew;
}

bool SaveChecks::rewatch(const Round& round) {
    // A file changed may be another one under the name now (renamed over): watched anew.
    const QSet<QString> renewed(round.changedFiles.cbegin(), round.changedFiles.cend());
    const QSet<QString> wanted(round.watched.cbegin(), round.watched.cend());
    const QStringList current = watcher_.files() + watcher_.directories();
    const QSet<QString> watched(current.cbegin(), current.cend());
    QStringList gone;
    for (const QString& path : current) {
        if (!wanted.contains(path) || renewed.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    QStringList added;
    for (const QString& path : round.watched) {
        if (!watched.contains(path) || renewed.contains(path))
            added << path;
    }
    // A path that cannot be watched (gone again, or no watches left) is tried at the next round.
    return !added.isEmpty() && watcher_.addPaths(added).size() < added.size();
}

void SaveChecks::checkEnded() {
    running_ = false;
    if (!pending_)
        return;
    pending_ = false;
    running_ = true;
    emit checkWanted();
}
