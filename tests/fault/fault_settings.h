#pragma once

// The two settings the fault tests save in turn, and their exact bytes on disk. The paths are
// long so that a save takes long enough to be caught in the middle.

#include "settings.h"

#include <QByteArray>

namespace fault {

inline QString longPath(char letter, int number) {
    return QStringLiteral("/opt/blitz%1/%2/bin/blitzcc")
        .arg(number)
        .arg(QString(400, QLatin1Char(letter)));
}

inline Settings firstSettings() {
    return Settings{longPath('a', 1), longPath('a', 2), longPath('a', 3),
                    QStringLiteral("/home/user/first.bb"), 1};
}

inline Settings secondSettings() {
    return Settings{longPath('b', 1), longPath('b', 2), QString(),
                    QStringLiteral("/home/user/second game/main.bb"), 3};
}

inline QByteArray fileBytes(const Settings& settings) {
    QByteArray bytes;
    for (const QString& line :
         {settings.b2dPath, settings.b3dPath, settings.bplusPath, settings.srcPath})
        bytes += line.toUtf8() + "\r\n";
    return bytes + QByteArray::number(settings.selectedCompiler) + "\r\n";
}

} // namespace fault
