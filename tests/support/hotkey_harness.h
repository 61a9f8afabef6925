#pragma once

// Helpers of the hotkey tests: the real launcher copied into a temporary folder with a
// "bcc.cfg" and a stand-in compiler beside it, another X client (the probe) that grabs keys,
// and xdotool, which presses keys through XTEST.

#include "fake_compiler.h"
#include "launcher_fixture.h"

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

using launcher_fixture::run;
using launcher_fixture::waitFor;

inline QString xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

inline QString probe(const QStringList& arguments) {
    return run(QStringLiteral(HOTKEY_GRAB_PROBE), arguments);
}

// The launcher, started from a folder of its own.
class Launcher {
public:
    static constexpr auto sourcePath = "/home/user/my game.bb";

    // Blitz3D is current: its path is the stand-in; the others name nothing.
    Launcher()
        : launcher_(QByteArray())
        , compiler_(launcher_.folder(), QStringLiteral("blitzcc")) {
        launcher_fixture::writeFile(launcher_.cfgPath(),
                                    QStringLiteral("/nowhere/blitz2d\r\n%1\r\n\r\n%2\r\n2\r\n")
                                        .arg(compiler_.path(), QString::fromLatin1(sourcePath))
                                        .toLocal8Bit());
    }

    // Starts it and waits until its window exists: the keys are held before it is made.
    bool start() {
        if (!launcher_.start())
            return false;
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                      QString::number(launcher_.pid()), QStringLiteral("--name"),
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

    QProcess& process() { return launcher_.process(); }
    const QString& window() const { return window_; }
    QString compilerPath() const { return compiler_.path(); }

    QString errorOutput() {
        stderr_ += launcher_.standardError();
        return stderr_;
    }

    // The argument lists of the compiler starts recorded so far, oldest first.
    QList<QStringList> calls() const { return compiler_.calls(); }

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

    launcher_fixture::Launcher launcher_;
    FakeCompiler compiler_;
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
