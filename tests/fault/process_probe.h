#pragma once

// What the fault tests read about a running process from /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/types.h>

namespace fault {

inline QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A field of /proc/<pid>/status in kB, such as "RssAnon"; -1 when missing.
inline qint64 statusField(qint64 pid, const char* field) {
    for (const QByteArray& line : procFile(pid, "status").split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qsizetype(qstrlen(field)) + 1)
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return -1;
}

inline int openDescriptors(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The process ids of `parent`'s children that have ended and were never reaped.
inline QStringList zombieChildren(qint64 parent) {
    QStringList zombies;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        if (!pid.front().isDigit())
            continue;
        const QByteArray stat = procFile(pid.toLongLong(), "stat");
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const qsizetype end = stat.lastIndexOf(')');
        if (end < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toLongLong() == parent)
            zombies << pid;
    }
    return zombies;
}

} // namespace fault
