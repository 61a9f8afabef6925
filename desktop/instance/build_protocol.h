#pragma once

// What a build command (zandrell --run, --debug, --exe, --check) asks of the running launcher
// over its one-instance socket, and what the launcher answers: one line each, the texts in
// base64 so that no path or output can break a line.
//   request:  "build 1 <action> <file> <not after>"
//             action run|debug|exe|check; file "-" for none; not after: the moment (the
//             system's steady clock, in ms) after which the command no longer waits for the
//             start, so that a launcher that wakes up late does not build for no one
//   answers:  "started" or "refused <text>", then "output <text>" and "error <line>" (an
//             error line, for the command's stderr), in order, and "status <n>"; while the
//             build runs, "alive <ms>" at least every <ms>, so that the command can tell a
//             stopped launcher from a long build
// A reader skips the answers it does not know: a command of an older version skips "alive",
// and one of this version waits for ever, as before, on a launcher that sends none.

#include "build_actions.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace build_protocol {

// The longest request line a launcher reads: a path of the system's longest and then some.
inline constexpr qsizetype longestRequest = 64 * 1024;

struct Request {
    BuildAction action = BuildAction::Run;
    QString file; // absolute; empty for the settings' own source
    qint64 notAfterMs = 0;

    // Whether the command still waits for the build's start.
    bool stillAwaited() const;
};

QByteArray request(const Request& request);
// The request in `line` (with its line end), or nothing for anything else.
std::optional<Request> parseRequest(const QByteArray& line);

QByteArray started();
QByteArray refused(const QString& why);
QByteArray output(const QString& text);
QByteArray errorLine(const QString& line);
QByteArray status(int status);
QByteArray alive(int intervalMs);

struct Answer {
    enum class Kind { Started, Refused, Output, Error, Status, Alive, Unknown };
    Kind kind = Kind::Unknown;
    QString text; // of Refused, Output and Error
    int status = 0;
    int aliveIntervalMs = 0; // of Alive
};
Answer parseAnswer(const QByteArray& line);

} // namespace build_protocol
