#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A compiler the launcher started, and what it writes to its standard output and error, read
// on the GUI thread as it comes. The same on every platform: each process back end feeds it
// the output it reads and the compiler's end. It deletes itself once the compiler has ended
// and its output is closed.
class CompilerRun : public QObject {
    Q_OBJECT

public:
    // What is kept of the output; more is read and dropped, so that the compiler never waits.
    // The cut falls between characters.
    static constexpr qsizetype outputLimit = 1 << 20;

    ~CompilerRun() override;

    // The output as the compiler wrote it, decoded from its code page: under wine the
    // Windows one, otherwise the locale's.
    QString outputText() const;
    const QByteArray& output() const { return output_; }
    bool outputWasCut() const { return dropped_ > 0; }

    bool throughWine() const { return throughWine_; }
    // The folder that drive C of the compiler's command line stands for, where "c:\bin.exe"
    // lands: "C:/" on Windows, the Unix folder of wine's drive C through wine; empty when
    // the compiler runs neither way.
    const QString& driveC() const { return driveC_; }

    bool hasEnded() const { return ended_; }
    // Once ended: the exit status, or the signal that ended the compiler (0 when none).
    int exitStatus() const { return exitStatus_; }
    int endingSignal() const { return endingSignal_; }
    // The system's name for that signal, such as "Killed"; empty when there is none.
    QString endingSignalName() const;
    bool succeeded() const { return ended_ && exitStatus_ == 0 && endingSignal_ == 0; }

    // Ends the compiler, whose work a newer build has made pointless (a check of a file saved
    // again); finished() follows as at any end. Nothing once it has ended.
    void stop();
    bool wasStopped() const { return stopped_; }

signals:
    // Output was kept (not after the cut).
    void outputArrived();
    // Every byte read, the kept and the dropped, as it comes: for a reader that keeps none.
    void bytesRead(const QByteArray& bytes);
    void finished();

protected:
    CompilerRun(bool throughWine, const QString& driveC);

    // The system's way to end the compiler at once.
    virtual void endCompiler() = 0;

    // Keeps what fits of `length` bytes just read; true when any of them was kept.
    bool keepOutput(const char* data, qsizetype length);
    // The compiler has ended; the back end has read what it wrote before its end.
    void markEnded(int exitStatus, int endingSignal);
    // Once the compiler has ended and `outputClosed`, the run is deleted.
    void deleteWhenDone(bool outputClosed);

private:
    QByteArray output_;
    QString decodedLines_;       // output_'s whole lines, decoded
    qsizetype decodedBytes_ = 0; // how much of output_ they are
    qint64 dropped_ = 0;
    bool throughWine_;
    QString driveC_;
    bool ended_ = false;
    bool stopped_ = false;
    int exitStatus_ = 0;
    int endingSignal_ = 0;
};
