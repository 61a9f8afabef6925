#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

// A compiler the launcher started, and what it writes to its standard output and error, read
// on the GUI thread as it comes through a pipe. It deletes itself once the compiler has ended
// and the pipe is closed.
class CompilerRun : public QObject {
    Q_OBJECT

public:
    // What is kept of the output; more is read and dropped, so that the compiler never waits.
    static constexpr qsizetype outputLimit = 1 << 20;

    CompilerRun(pid_t pid, int outputFd, bool throughWine, const QString& wineDriveC);
    ~CompilerRun() override;

    // The output as the compiler wrote it, decoded from its code page: under wine the
    // Windows one, otherwise the locale's.
    QString outputText() const;
    const QByteArray& output() const { return output_; }
    bool outputWasCut() const { return dropped_ > 0; }

    bool throughWine() const { return throughWine_; }
    // The Unix folder of wine's drive C, where "c:\bin.exe" lands; empty without wine.
    const QString& wineDriveC() const { return wineDriveC_; }

    bool hasEnded() const { return ended_; }
    // Once ended: the exit status, or the signal that ended the compiler (0 when none).
    int exitStatus() const { return exitStatus_; }
    int endingSignal() const { return endingSignal_; }
    bool succeeded() const { return ended_ && exitStatus_ == 0 && endingSignal_ == 0; }

    // Collects the status of every started compiler that has ended since the last call.
    static void reapEnded();

signals:
    void outputArrived();
    void finished();

private:
    void readOutput();
    void closeOutput();
    void end(int waitStatus);
    void deleteWhenDone();

    pid_t pid_;
    int outputFd_;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray output_;
    qint64 dropped_ = 0;
    bool throughWine_;
    QString wineDriveC_;
    bool ended_ = false;
    int exitStatus_ = 0;
    int endingSignal_ = 0;
};
