#pragma once

// Helpers of the hotkey tests: the launcher fixture with the stand-in compiler, another X
// client (the probe) that grabs keys, and xdotool, which presses keys through XTEST.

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

// Another program holding one key (the probe), from construction until the end of the scope.
class KeyHolder {
public:
    explicit KeyHolder(const QString& key)
        : key_(key) {
        process_.start(QStringLiteral(HOTKEY_GRAB_PROBE), {QStringLiteral("hold"), key});
    }
    ~KeyHolder() {
        process_.kill();
        process_.waitForFinished();
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    // True once the probe holds the key.
    bool holds() {
        return process_.waitForReadyRead(launcher_fixture::patienceMs) &&
               process_.readLine().trimmed() == "HOLDING " + key_.toLatin1();
    }
    QProcess& process() { return process_; }

private:
    QString key_;
    QProcess process_;
};

// The launcher with the stand-in compiler as Blitz3D, current.
class Launcher : public launcher_fixture::Launcher {
public:
    Launcher()
        : launcher_fixture::Launcher(WithStandIn{}) {}

    bool start() { return startAndWaitForWindow(); }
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
