#include "build_stream.h"

#include "build_protocol.h"
#include "build_report.h"
#include "single_instance.h"

#include <QLocalSocket>
#include <QTimer>

namespace {

// Longer than a command takes to read the last answer, however busy the machine.
constexpr int cutOffMs = 30000;

} // namespace

BuildStream::BuildStream(QLocalSocket* socket)
    : socket_(socket) {
    socket_->setParent(this);
    // The command ended (or was ended): nothing more to tell; the build goes on.
    connect(socket_, &QLocalSocket::disconnected, this, &QObject::deleteLater);
}

void BuildStream::answer(const BuildResult& result) {
    if (!result.run) {
        socket_->write(build_protocol::refused(result.failure.value_or(QString())));
        finish();
        return;
    }
    socket_->write(build_protocol::started());
    auto* report = new BuildReport(result.run, result.workingFolder, this);
    connect(report, &BuildReport::textArrived, this,
            [this](const QString& text) { socket_->write(build_protocol::output(text)); });
    connect(report, &BuildReport::errorArrived, this,
            [this](const QString& line) { socket_->write(build_protocol::errorLine(line)); });
    connect(report, &BuildReport::ended, this, [this](int status) {
        socket_->write(build_protocol::status(status));
        finish();
    });
}

void BuildStream::finish() {
    // The command closes the connection once it has read the last answer, which ends this
    // stream: on Windows the launcher's own close of the pipe would throw away what the
    // command has not read yet. A command that does not close is cut off after a while.
    socket_->flush();
    QTimer::singleShot(cutOffMs, this, [this] {
        socket_->disconnectFromServer();
        if (socket_->state() == QLocalSocket::UnconnectedState)
            deleteLater();
    });
}

void answerBuildRequests(SingleInstance& instance, QObject* context, StartBuild startBuild) {
    QObject::connect(&instance, &SingleInstance::buildRequested, context,
                     [startBuild = std::move(startBuild)](QLocalSocket* socket,
                                                          const build_protocol::Request& request) {
                         auto* stream = new BuildStream(socket);
                         stream->answer(startBuild({request.action, request.file}));
                     });
}
