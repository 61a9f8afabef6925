#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Checks on save: follows the source and the files it includes (filesOfSource) through the
// system's change notices, which cost nothing while nothing changes, and asks for a check
// once a save of any of them (written in place, or a new file renamed over it) has settled:
// saves in quick succession make one check. Never two at once: a save during a check makes
// one more after it. The includes are read again only when a file changes.
class SaveChecks : public QObject {
    Q_OBJECT

public:
    // How long the writes must have stopped before a check: an editor's save in steps is one.
    static constexpr int settleMs = 150;

    explicit SaveChecks(QObject* parent = nullptr);

    // Follows `source` and its includes; an empty one follows nothing.
    void follow(const QString& source);
    const QStringList& followedFiles() const { return files_; }

    // The check asked for has ended (or could not start).
    void checkEnded();
    // A save came during the check: another follows its end.
    bool checkPending() const { return pending_; }
    // Every save so far has been taken in (none still settling).
    bool followedStampsAreCurrent() const;

signals:
    // A check is wanted now; checkEnded() must follow.
    void checkWanted();

private:
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        size_t content = 0; // a hash: a save within the clock's step leaves the time as it was
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    void noticed();
    void settled();
    void watchFiles();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString source_;
    QStringList files_;
    QHash<QString, Stamp> stamps_;
    bool running_ = false;
    bool pending_ = false;
};
