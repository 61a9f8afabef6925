#pragma once

// The stand-in compiler (stand_in_compiler.cpp) as the tests see it: a copy installed under
// the name a test wants, what it should print and return, and the starts it recorded.

#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QStringList>

// One start of the stand-in, as it recorded it.
struct StandInCall {
    qint64 clockNs = 0; // CLOCK_MONOTONIC when it started
    qint64 pid = 0;
    QString workingFolder;
    QString openDescriptors;    // which of "012" were open
    quint64 ignoredSignals = 0; // bit n-1 for signal n, as /proc/<pid>/status gives SigIgn
    QStringList arguments;      // without argv[0]
    QString commandLine;        // the Windows stand-in's command line, as Windows gives it
    bool hasConsole = false;    // the Windows stand-in had a console window (GetConsoleWindow)
    QMap<QString, QString> environment;
};

class StandInCompiler {
public:
    // Installs the stand-in as `fileName` inside `folder`, making the folder if need be;
    // `original` is the stand-in to copy (the Windows one for runs through wine).
    StandInCompiler(const QString& folder, const QString& fileName,
                    const QString& original = QStringLiteral(STAND_IN_COMPILER))
        : path_(QDir(folder).filePath(fileName)) {
        QDir().mkpath(folder);
        QFile::copy(original, path_);
        QFile::setPermissions(path_, QFile::permissions(path_) | QFile::ExeOwner);
    }

    const QString& path() const { return path_; }

    // What each later start writes to its standard output, and the status it ends with.
    void setOutput(const QByteArray& output) const { writeFile(path_ + ".stdout", output); }
    void setExitStatus(int status) const {
        writeFile(path_ + ".status", QByteArray::number(status));
    }
    // What "+k" lists, one command with its syntax a line (a few of Blitz3D's by default).
    void setCommands(const QByteArray& listing) const { writeFile(path_ + ".commands", listing); }
    // While held, a start goes on running after its output, until released (or a minute).
    void hold() const { writeFile(path_ + ".hold", QByteArray()); }
    void release() const { QFile::remove(path_ + ".hold"); }

    // Each later start then writes `count` lines, one every 100 ms, as a running game does.
    void writeLines(int count) const { writeFile(path_ + ".lines", QByteArray::number(count)); }
    // The lines the starts wrote so far, each as "<pid> <n>", and "<pid> end" after the last.
    QStringList linesWritten() const {
        return QString::fromLatin1(readFile(path_ + ".written")).split(u'\n', Qt::SkipEmptyParts);
    }

    // The starts recorded so far, oldest first.
    QList<StandInCall> calls() const {
        QList<StandInCall> result;
        const QDir folder(path_ + QStringLiteral(".calls"));
        for (const QString& name :
             folder.entryList({QStringLiteral("[0-9]*")}, QDir::Files, QDir::Name)) {
            if (name.endsWith(QLatin1String(".tmp")))
                continue;
            StandInCall call;
            for (const QByteArray& item : readFile(folder.filePath(name)).split('\0')) {
                const qsizetype equals = item.indexOf('=');
                const QByteArray tag = item.left(equals);
                const QString value = QString::fromLocal8Bit(item.mid(equals + 1));
                if (tag == "clock")
                    call.clockNs = value.toLongLong();
                else if (tag == "pid")
                    call.pid = value.toLongLong();
                else if (tag == "cwd")
                    call.workingFolder = value;
                else if (tag == "fds")
                    call.openDescriptors = value;
                else if (tag == "sigign")
                    call.ignoredSignals = value.toULongLong(nullptr, 16);
                else if (tag == "cmdline")
                    call.commandLine = value;
                else if (tag == "console")
                    call.hasConsole = value == QLatin1String("1");
                else if (tag == "arg")
                    call.arguments << value;
                else if (tag == "env")
                    call.environment.insert(value.section(u'=', 0, 0), value.section(u'=', 1));
            }
            result << call;
        }
        return result;
    }

    // The argument lists of the starts so far, oldest first.
    QList<QStringList> argumentLists() const {
        QList<QStringList> result;
        for (const StandInCall& call : calls())
            result << call.arguments;
        return result;
    }

    qsizetype callCount() const {
        return QDir(path_ + QStringLiteral(".calls"))
            .entryList({QStringLiteral("[0-9]*[0-9]")}, QDir::Files)
            .size();
    }

private:
    QString path_;
};
