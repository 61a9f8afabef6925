/*
 * Settles whether this process goes on as the launcher or hands over to one already running.
 * claim() alternates between trying the lock and asking its holder through askToShow(), until one
 * of them decides or the deadline passes. In the holder, listen() opens the server, and each
 * connection goes through onNewConnection() to answer(), which emits showRequested() and replies.
 * claim() must come before listen(), which needs the lock and the server name that claim() stores.
 */
#include "single_instance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "shown\n";

// A launcher that has just taken the lock is still loading; it listens a moment later.
constexpr int waitForFirstMs = 10000;
constexpr int answerTimeoutMs = 5000;

enum class Asked { Shown, NotListening, Silent };

Asked askToShow(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(answerTimeoutMs))
        return Asked::NotListening;
    // Comes before the request is sent, since the holder may raise its window as soon as it reads
    // it.
    instance_platform::letOtherTakeFocus();
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return Asked::Silent;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(answerTimeoutMs))
        answer += socket.readAll();
    return answer == shownAnswer ? Asked::Shown : Asked::Silent;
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
        // Tried again on each pass, so if the holder ends meanwhile, this start takes its place.
        lock_ = instance_platform::tryLock(name, &error);
        if (lock_ || !error.isEmpty()) {
            if (!error.isEmpty()) {
                // Better two launchers than none.
                *message =
                    QStringLiteral("cannot tell whether Zandrell already runs: %1").arg(error);
                // Without a lock, listen() returns at once, so later starts cannot reach this
                // launcher.
                return Claim::First;
            }
            break;
        }
        switch (askToShow(serverName)) {
        case Asked::Shown:
            return Claim::OtherShown;
        case Asked::Silent:
            *message = QStringLiteral("Zandrell already runs on this display but does not "
                                      "answer; its window could not be shown.");
            return Claim::OtherSilent;
        case Asked::NotListening:
            break;
        }
        // Checked only between attempts: a connection attempt begun at 9.9 s may still wait its
        // own 5 s.
        if (deadline.hasExpired()) {
            *message = QStringLiteral("Zandrell is already starting on this display but does "
                                      "not answer; its window could not be shown.");
            return Claim::OtherSilent;
        }
        // Connecting to a name nobody listens on can fail at once; without the pause the loop
        // would spin.
        QThread::msleep(50);
    }

    serverName_ = serverName;
    return Claim::First;
}

void SingleInstance::listen(QString* message) {
    if (!lock_ || server_)
        return;
    // Holding the lock, this process is the only one that listens: whatever is left under
    // the name was left by a launcher that has ended.
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_))
        *message =
            QStringLiteral("a second start will not find this one: %1").arg(server_->errorString());
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

void SingleInstance::onNewConnection() {
    // One signal may stand for several waiting connections, so all are taken.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        // Bytes that arrived before the connect above may give no further readyRead, so they are
        // looked at now.
        answer(socket);
    }
}

void SingleInstance::answer(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // A request is one short line; anything longer is not from a launcher.
        if (socket->bytesAvailable() > showRequest.size())
            socket->disconnectFromServer();
        // A part such as "sho" stays buffered until the next readyRead.
        return;
    }
    const QByteArray request = socket->readLine(showRequest.size() + 1);
    if (request == showRequest) {
        emit showRequested();
        socket->write(shownAnswer);
    }
    // Qt still sends the pending answer before closing. Any other line gets none, which the asker
    // takes as Silent.
    socket->disconnectFromServer();
}
