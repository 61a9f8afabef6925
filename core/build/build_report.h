#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class CompilerRun;

// A running build as a command prints it: the compiler's output as it comes, line by line,
// each of its error lines in the form editors read (inEditorsErrorForm, the file made
// absolute against the build's folder, a Unix path for a compiler run through wine, else in
// the system's own separators), then its status: the exit status, or 128 and
// the number of the signal that ended it, as shells give it.
class BuildReport : public QObject {
    Q_OBJECT

public:
    // `workingFolder` is where the compiler ran, against which its relative paths count.
    BuildReport(CompilerRun* run, const QString& workingFolder, QObject* parent = nullptr);

signals:
    // The next whole lines; at the end, the rest.
    void textArrived(const QString& text);
    void ended(int status);

private:
    void takeOutput(bool atEnd);

    QPointer<CompilerRun> run_;
    QString workingFolder_;
    bool throughWine_ = false;
    qsizetype sent_ = 0; // how much of the run's text was sent
};
