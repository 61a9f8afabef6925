#include "single_instance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "shown\n";

// A launcher that has just taken the lock is still loading; it listens a moment later.
constexpr int waitForFirstMs = 10000;
constexpr int answerTimeoutMs = 5000;
// A later start writes its request at once: a connection that says nothing for this long,
// or the oldest when more than this many wait, is not from one.
constexpr int idleTimeoutMs = answerTimeoutMs;
constexpr qsizetype maxWaitingConnections = 8;

enum class Asked { Shown, NotListening, Silent, NotTheLauncher };

// Answers and leaves the closing to the asker, which closes once it has read the answer: on
// Windows the launcher's own close of the pipe throws away what the asker has not read yet.
// One that does not close is cut off after a while, and one that does not even read its
// answer a while later, at once.
void answerAndLetClose(QLocalSocket* socket, const QByteArray& reply) {
    socket->write(reply);
    socket->flush();
    QTimer::singleShot(idleTimeoutMs, socket, [socket] {
        socket->disconnectFromServer();
        QTimer::singleShot(idleTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    });
}

Asked askToShow(const QString& serverName, QString* why) {
    QLocalSocket socket;
    switch (instance_platform::connectToLauncher(socket, serverName, answerTimeoutMs, why)) {
    case instance_platform::Reached::Launcher:
        break;
    case instance_platform::Reached::NotListening:
        return Asked::NotListening;
    case instance_platform::Reached::NotTheLauncher:
        return Asked::NotTheLauncher;
    }
    instance_platform::letOtherTakeFocus();
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return Asked::Silent;
    // What has come already is read first: on Windows the pipe has no buffer, so the request
    // counts as written only once the launcher has read it, and its answer may have come by
    // then; a wait for more would not end before its timeout.
    while (!socket.canReadLine() && socket.waitForReadyRead(answerTimeoutMs)) {
    }
    return socket.readLine() == shownAnswer ? Asked::Shown : Asked::Silent;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(QString* message) {
    const QString name = instance_platform::instanceName();
    const QString serverName = instance_platform::serverName(name);
    QDeadlineTimer deadline(waitForFirstMs);
    for (;;) {
        QString error;
        lock_ = instance_platform::tryLock(name, &error);
        if (!error.isEmpty()) {
            // Two launchers would overwrite each other's bcc.cfg and fight for the keys.
            *message = QStringLiteral("Zandrell cannot make sure that it runs only once: %1. "
                                      "It does not start, so that no two launchers share "
                                      "one settings file.")
                           .arg(error);
            return Claim::Refused;
        }
        if (lock_)
            break;
        QString why;
        switch (askToShow(serverName, &why)) {
        case Asked::Shown:
            return Claim::OtherShown;
        case Asked::NotTheLauncher:
            // Whatever it answered, it is not the launcher that holds the lock.
            *message = QStringLiteral("Zandrell runs in this session, but another program "
                                      "holds its pipe %1 (%2). This start does not talk to "
                                      "that program; the running launcher's window could "
                                      "not be shown.")
                           .arg(serverName, why);
            return Claim::Refused;
        case Asked::Silent:
            *message = QStringLiteral("Zandrell already runs on this display but does not "
                                      "answer; its window could not be shown.");
            return Claim::OtherSilent;
        case Asked::NotListening:
            break;
        }
        if (deadline.hasExpired()) {
            *message = QStringLiteral("Zandrell is already starting on this display but does "
                                      "not answer; its window could not be shown.");
            return Claim::OtherSilent;
        }
        QThread::msleep(50);
    }

    serverName_ = serverName;
    return Claim::First;
}

void SingleInstance::listen(QString* message) {
    if (!lock_ || listener_)
        return;
    // Holding the lock, this process is the only one that listens: whatever is left under
    // the name was left by a launcher that has ended.
    QString error;
    listener_ = instance_platform::listen(
        serverName_, [this] { return dropOldest(); }, &error);
    if (!listener_)
        *message = QStringLiteral("Later starts and the build commands (zandrell --run, "
                                  "zandrell --check...) will not reach this launcher: %1.")
                       .arg(error);
    else
        connect(listener_.get(), &instance_platform::Listener::connected, this,
                &SingleInstance::onConnected);
}

void SingleInstance::onConnected(QLocalSocket* socket) {
    socket->setParent(this);
    // Nothing past the request line is read: what an asker writes after it waits in the
    // system's buffer, and then the asker waits, not the launcher's memory.
    socket->setReadBufferSize(build_protocol::longestRequest + 1);
    if (connections_.size() >= maxWaitingConnections)
        dropOldest();
    connections_.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        connections_.removeOne(socket);
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
    QTimer::singleShot(idleTimeoutMs, socket, [this, socket] {
        if (connections_.contains(socket))
            drop(socket);
    });
    // What a later start has written already is answered before anything else can come in.
    socket->waitForReadyRead(0);
    answer(socket);
}

void SingleInstance::drop(QLocalSocket* socket) {
    connections_.removeOne(socket);
    // Closes the descriptor now; the object goes once the event loop runs again.
    socket->abort();
    socket->deleteLater();
}

bool SingleInstance::dropOldest() {
    if (connections_.isEmpty())
        return false;
    drop(connections_.constFirst());
    return true;
}

void SingleInstance::answer(QLocalSocket* socket) {
    if (!connections_.contains(socket))
        return; // answered already: a build's socket is its receiver's
    if (!socket->canReadLine()) {
        // A request is one line; anything longer is not from a launcher or a build command.
        if (socket->bytesAvailable() > build_protocol::longestRequest)
            drop(socket);
        return;
    }
    const QByteArray request = socket->readLine(build_protocol::longestRequest + 1);
    // Answered: no longer one of those that wait.
    connections_.removeOne(socket);
    if (request == showRequest) {
        // Answered first: the second start need not wait while the window comes back (under
        // wine, on a busy machine, that took longer than it waits).
        answerAndLetClose(socket, shownAnswer);
        emit showRequested();
        return;
    }
    if (const std::optional<build_protocol::Request> build =
            build_protocol::parseRequest(request)) {
        if (!build->stillAwaited()) {
            // The command has given up on this launcher, or is about to: a build now would be
            // for no one.
            answerAndLetClose(socket, build_protocol::refused(QStringLiteral(
                                          "Zandrell was too busy to take the build's request "
                                          "in time; nothing was built. Build again.")));
        } else if (isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::buildRequested))) {
            // The build's answers come while it runs; the socket goes with its receiver.
            socket->disconnect(this);
            emit buildRequested(socket, *build);
        } else {
            answerAndLetClose(
                socket, build_protocol::refused(QStringLiteral("Zandrell is still starting.")));
        }
        return;
    }
    // Anything else is dropped; the launcher goes on.
    socket->disconnectFromServer();
}
