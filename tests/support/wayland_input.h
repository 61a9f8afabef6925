#pragma once

// Real input in the tests' KWin session: runs wayland_input (wayland_input.c) with its steps
// ("63" presses and releases F5, "+63" and "-63" press and release it, "@1500" keeps it down).

#include <QProcess>
#include <QStringList>

inline bool waylandInput(const QStringList& steps) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(WAYLAND_INPUT), steps);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
