#pragma once

// A stand-in compiler for the tests: a copy of tests/support/fake-blitzcc that records the
// arguments of every start in a calls/ folder beside itself.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

class FakeCompiler {
public:
    // Installs the stand-in as `fileName` inside `folder`.
    FakeCompiler(const QString& folder, const QString& fileName)
        : path_(QDir(folder).filePath(fileName))
        , callsDir_(QDir(folder).filePath(QStringLiteral("calls"))) {
        QFile::copy(QStringLiteral(ZANDRELL_TEST_SUPPORT "/fake-blitzcc"), path_);
        QFile::setPermissions(path_, QFile::permissions(path_) | QFile::ExeOwner);
    }

    const QString& path() const { return path_; }

    // The argument lists of the starts recorded so far, oldest first.
    QList<QStringList> calls() const {
        QList<QStringList> result;
        const QStringList names = QDir(callsDir_).entryList({QStringLiteral("[0-9]*")},
                                                            QDir::Files, QDir::Name);
        for (const QString& name : names) {
            if (name.endsWith(QLatin1String(".tmp")))
                continue;
            QFile file(QDir(callsDir_).filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList arguments;
            for (const QByteArray& argument : file.readAll().split('\0'))
                arguments << QString::fromLocal8Bit(argument);
            arguments.removeLast(); // after the last NUL
            result << arguments;
        }
        return result;
    }

    // Waits until at least `count` starts are recorded; the stand-in runs on its own.
    bool waitForCalls(int count, int timeoutMs = 10000) const {
        QDeadlineTimer deadline(timeoutMs);
        while (calls().size() < count) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return true;
    }

private:
    QString path_;
    QString callsDir_;
};
