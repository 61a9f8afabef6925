#include "build_stream.h"

#include "build_protocol.h"
#include "build_report.h"
#include "single_instance.h"

#include <QLocalSocket>

#include <algorithm>

namespace {

// Longer than a command takes to read the last answer, however busy the machine.
constexpr int cutOffMs = 15000;
// A sign of life this often while the build runs; the command waits several times as long.
constexpr int aliveIntervalMs = 2000;
// The answers the launcher holds for a command that does not read them as they come: far more
// than a burst of output that a reading command drains (a compiler's megabytes at once), and
// a bound on what a command that never reads can cost.
constexpr qint64 mostUnwritten = 32 * 1024 * 1024;
constexpr qsizetype pieceLength = 16 * 1024;

} // namespace

BuildStream::BuildStream(QLocalSocket* socket)
    : socket_(socket) {
    socket_->setParent(this);
    // The command ended (or was ended): nothing more to tell; the build goes on.
    connect(socket_, &QLocalSocket::disconnected, this, &QObject::deleteLater);
    alive_.setInterval(aliveIntervalMs);
    connect(&alive_, &QTimer::timeout, this, [this] {
        // Answers still on their way are a sign of life of their own once the command reads.
        if (socket_->bytesToWrite() == 0)
            socket_->write(build_protocol::alive(aliveIntervalMs));
    });
    cutOff_.setSingleShot(true);
    cutOff_.setInterval(cutOffMs);
    connect(&cutOff_, &QTimer::timeout, this, [this] {
        // What the command has not read by now it will not: its descriptor and the answers
        // held for it go at once.
        socket_->abort();
        deleteLater();
    });
}

void BuildStream::answer(const BuildResult& result) {
    if (!result.run) {
        socket_->write(build_protocol::refused(result.failure.value_or(QString())));
        finish();
        return;
    }
    socket_->write(build_protocol::started());
    socket_->write(build_protocol::alive(aliveIntervalMs));
    alive_.start();
    auto* report = new BuildReport(result.run, result.workingFolder, this);
    connect(report, &BuildReport::textArrived, this, &BuildStream::tellOutput);
    // The error lines are few and what the command is run for: never left out.
    connect(report, &BuildReport::errorArrived, this, [this](const QString& line) {
        tellLeftOut();
        socket_->write(build_protocol::errorLine(line));
    });
    connect(report, &BuildReport::ended, this, [this](int status) {
        tellLeftOut();
        socket_->write(build_protocol::status(status));
        finish();
    });
}

void BuildStream::tellOutput(const QString& text) {
    // In pieces of whole lines where lines are short: a command that does not keep up is held
    // no more than a bound of it, and is told how much it missed once it reads again.
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = std::min(text.size(), from + pieceLength);
        if (to < text.size()) {
            const qsizetype lineEnd = text.lastIndexOf(u'\n', to - 1);
            if (lineEnd >= from)
                to = lineEnd + 1;
        }
        const QString piece = text.sliced(from, to - from);
        from = to;
        if (socket_->bytesToWrite() >= mostUnwritten) {
            linesLeftOut_ += piece.count(u'\n') + (piece.endsWith(u'\n') ? 0 : 1);
            continue;
        }
        tellLeftOut();
        socket_->write(build_protocol::output(piece));
    }
}

void BuildStream::tellLeftOut() {
    if (linesLeftOut_ == 0)
        return;
    socket_->write(build_protocol::output(
        QStringLiteral("(zandrell: %1 of the compiler's output left out here: this command did "
                       "not read it as fast as it came)\n")
            .arg(linesLeftOut_ == 1 ? QStringLiteral("1 line")
                                    : QStringLiteral("%1 lines").arg(linesLeftOut_))));
    linesLeftOut_ = 0;
}

void BuildStream::finish() {
    alive_.stop();
    // The command closes the connection once it has read the last answer, which ends this
    // stream: on Windows the launcher's own close of the pipe would throw away what the
    // command has not read yet. A command that does not close is let go after a while.
    socket_->flush();
    cutOff_.start();
}

void answerBuildRequests(SingleInstance& instance, QObject* context, StartBuild startBuild) {
    QObject::connect(&instance, &SingleInstance::buildRequested, context,
                     [startBuild = std::move(startBuild)](QLocalSocket* socket,
                                                          const build_protocol::Request& request) {
                         auto* stream = new BuildStream(socket);
                         stream->answer(startBuild({request.action, request.file}));
                     });
}
