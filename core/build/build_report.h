#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class CompilerRun;

// A running build as a command prints it: all of the compiler's output as it comes, line by
// line (not only what the output window keeps), each of its error lines in the form editors
// read (inEditorsErrorForm, the file made absolute against the build's folder, a Unix path
// for a compiler run through wine, else in the system's own separators), then its status:
// the exit status, or 128 and the number of the signal that ended it, as shells give it.
class BuildReport : public QObject {
    Q_OBJECT

public:
    // `workingFolder` is where the compiler ran, against which its relative paths count.
    BuildReport(CompilerRun* run, const QString& workingFolder, QObject* parent = nullptr);

    // A line without an end is passed on in parts of this many bytes at most.
    static constexpr qsizetype longestLine = 64 * 1024;

signals:
    // The output's next whole lines other than error lines; at the end, the rest.
    void textArrived(const QString& text);
    // One error line in the editors' form, with its line end; in order with textArrived.
    void errorArrived(const QString& line);
    void ended(int status);

private:
    void take(const QByteArray& bytes, bool atEnd);
    void passOn(const QString& text);
    QString placeOf(const QString& file) const;

    QPointer<CompilerRun> run_;
    QString workingFolder_;
    bool throughWine_ = false;
    QByteArray pending_; // read, not yet passed on: the line still being written
};
