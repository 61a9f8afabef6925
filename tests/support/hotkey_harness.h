#pragma once

// Helpers of the hotkey tests: the real launcher copied into a temporary folder with a
// "bcc.cfg" and a stand-in compiler beside it, another X client (the probe) that grabs keys,
// and xdotool, which presses keys through XTEST.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

namespace hotkey_harness {

// Shows a window and waits until the window manager has mapped it. Openbox now and then
// leaves a window unmapped that asks to be mapped right after its start; asking again helps.
inline bool showMapped(QWidget& window) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        window.show();
        if (QTest::qWaitForWindowExposed(&window, 4000))
            return true;
        window.hide();
    }
    return false;
}

// Runs a helper program to its end and returns what it printed.
inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

inline QString probe(const QStringList& arguments) {
    return run(QStringLiteral(HOTKEY_GRAB_PROBE), arguments);
}

// Waits for `condition` while Qt's events go on; false after `timeoutMs`.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// The launcher, started from a folder of its own.
class Launcher {
public:
    static constexpr auto sourcePath = "/home/user/my game.bb";

    Launcher() {
        const QDir folder(dir_.path());
        QFile::copy(QStringLiteral(ZANDRELL_BINARY), folder.filePath(QStringLiteral("zandrell")));
        QFile::copy(QStringLiteral(ZANDRELL_TEST_SUPPORT "/hotkey-blitzcc"), compilerPath());
        // Blitz3D is current: its path is the stand-in; the others name nothing.
        QFile cfg(folder.filePath(QStringLiteral("bcc.cfg")));
        if (cfg.open(QIODevice::WriteOnly))
            cfg.write(QStringLiteral("/nowhere/blitz2d\r\n%1\r\n\r\n%2\r\n2\r\n")
                          .arg(compilerPath(), QString::fromLatin1(sourcePath))
                          .toLocal8Bit());
    }

    ~Launcher() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Starts it and waits until its window exists: the keys are held before it is made.
    bool start() {
        process_.start(QDir(dir_.path()).filePath(QStringLiteral("zandrell")), {});
        if (!process_.waitForStarted(10000))
            return false;
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                      QString::number(process_.processId()), QStringLiteral("--name"),
                      QStringLiteral("^Zandrell: Blitz3D$")});
        if (!search.waitForFinished(20000)) {
            search.kill();
            search.waitForFinished();
            return false;
        }
        window_ = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0);
        return !window_.isEmpty();
    }

    bool waitUntilShown() {
        return waitFor([&] { return mapState().contains(QLatin1String("IsViewable")); });
    }
    bool waitUntilHidden() {
        return waitFor([&] { return mapState().contains(QLatin1String("IsUnMapped")); });
    }

    QProcess& process() { return process_; }
    const QString& window() const { return window_; }
    QString compilerPath() const { return QDir(dir_.path()).filePath(QStringLiteral("blitzcc")); }

    QString errorOutput() {
        stderr_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return stderr_;
    }

    // The argument lists of the compiler starts recorded so far, oldest first.
    QList<QStringList> calls() const {
        QList<QStringList> result;
        const QDir callsDir(QDir(dir_.path()).filePath(QStringLiteral("calls")));
        for (const QString& name : callsDir.entryList(QDir::Files, QDir::Name)) {
            if (name.endsWith(QLatin1String(".tmp")))
                continue;
            QFile file(callsDir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList arguments;
            for (const QByteArray& argument : file.readAll().split('\0'))
                arguments << QString::fromLocal8Bit(argument);
            arguments.removeLast(); // what follows the last NUL
            result << arguments;
        }
        return result;
    }

    bool waitForCalls(qsizetype count, int timeoutMs = 20000) {
        return waitFor([&] { return calls().size() >= count; }, timeoutMs);
    }

    // Waits until every compiler started so far has written its record: a started compiler
    // shows in /proc from its start on, so none still to come is missed.
    bool waitUntilNoCompilerRuns() {
        return waitFor([&] {
            const QByteArray path = compilerPath().toLocal8Bit();
            const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
            for (const QString& pid : pids) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(path))
                    return false;
            }
            return true;
        });
    }

private:
    QString mapState() const {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window_});
    }

    QTemporaryDir dir_;
    QProcess process_;
    QString window_;
    QString stderr_;
};

// The arguments that each build action hands to the compiler.
inline QStringList runArguments() {
    return {QString::fromLatin1(Launcher::sourcePath)};
}
inline QStringList debugArguments() {
    return {QStringLiteral("-d"), QString::fromLatin1(Launcher::sourcePath)};
}
inline QStringList exeArguments() {
    return {QStringLiteral("-o"), QStringLiteral("c:\\bin.exe"),
            QString::fromLatin1(Launcher::sourcePath)};
}

} // namespace hotkey_harness
