#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

// Checks on save: follows the source and the files it includes (filesOfSource) through the
// system's change notices, which cost nothing while nothing changes, and asks for a check
// once a save of any of them (written in place, or a new file renamed over it) has settled:
// saves in quick succession make one check, and one that leaves the files as they were none.
// Never two at once: a save during a check makes it out of date, and one more check follows
// its end. A folder that is not there (yet, or any more) is followed through the nearest one
// above it that is, until it comes back.
// Each round of looking runs on a thread of its own, off the way of the window and its keys:
// the followed files are only looked at (size and times), read only when those changed, and
// their includes found again only after a save.
class SaveChecks : public QObject {
    Q_OBJECT

public:
    explicit SaveChecks(QObject* parent = nullptr);
    ~SaveChecks() override;

    // Follows `source` and its includes; an empty one follows nothing.
    void follow(const QString& source);
    const QStringList& followedFiles() const { return files_; }

    // The check asked for has ended (or could not start).
    void checkEnded();
    // A save came during the check: another follows its end.
    bool checkPending() const { return pending_; }
    // Every change noticed so far has been looked at (changesTakenIn() told of it last).
    bool allChangesTakenIn() const { return !looking_ && !settle_.isActive(); }

signals:
    // A check is wanted now; checkEnded() must follow.
    void checkWanted();
    // A save came while the check asked for runs: what it checks is out of date.
    void checkOutdated();
    // Every change noticed so far has been looked at: no round is under way or settling.
    void changesTakenIn();

private:
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QDateTime metadataChanged; // also a new file renamed over the old one
        size_t content = 0;        // a hash, read only when the above changed
    };
    using Stamps = QHash<QString, Stamp>;
    struct Round {
        quint64 generation = 0;
        QStringList files;
        Stamps stamps;
        QStringList changedFiles; // looked different than before
        QStringList watched;      // what tells of their changes
        bool saved = false;
    };
    static Stamp stampOf(const QString& path, const Stamp& before);
    static Round lookAgain(const QString& source, const QStringList& files, const Stamps& stamps);
    void noticed();
    void startRound();
    void roundDone(const Round& round);
    bool takeIn(const Round& round);
    bool rewatch(const Round& round);

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QThreadPool looker_;
    QString source_;
    quint64 generation_ = 0; // of source_: a round for an earlier one is dropped
    QStringList files_;
    Stamps stamps_;
    bool looking_ = false;
    bool lookAgain_ = false;
    bool running_ = false;
    bool pending_ = false;
};
