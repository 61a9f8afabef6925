#pragma once

#include "build_protocol.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalSocket;

// A lock that one process at a time holds under a name, and that the system lets go of when
// the process ends, however it ends: a killed launcher never blocks the next start.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

// The platform's part (single_instance_unix.cpp, single_instance_win.cpp).
namespace instance_platform {
// The launcher's name for this user on this display (on Windows: in this session).
QString instanceName();
// The names a launcher of this user would have in this environment, without a connection
// to the display: the toolkit's platforms in the order it would try them.
QStringList instanceNamesFromEnvironment();
// Takes the lock; returns nothing when another process holds it. Sets `error` when the lock
// cannot be made at all, or only where another user could take it from this one.
std::unique_ptr<InstanceLock> tryLock(const QString& name, QString* error);
// The name the running launcher listens on, for QLocalServer and QLocalSocket.
QString serverName(const QString& name);
// Lends the running launcher this start's right to bring a window to the front, where the
// system keeps that right to the program the user has just started (Windows).
void letOtherTakeFocus();

// Listens for later starts and hands each connection over as a socket without a parent,
// always from the event loop, never from within listen(): a connection that came while
// listening began reaches the receiver connected once listen() has returned.
// Listening never ends on a failed accept: for want of a descriptor it first asks
// `freeDescriptor` to end another connection (true when it did), else the connection waits
// in the system's queue and is taken a moment later.
class Listener : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void connected(QLocalSocket* socket);
};
// Listens under the name that serverName() gives; on failure `error` says why.
std::unique_ptr<Listener> listen(const QString& serverName, std::function<bool()> freeDescriptor,
                                 QString* error);

enum class Reached {
    Launcher,       // `socket` is connected to this user's launcher
    NotListening,   // nothing listens under the name (yet)
    NotTheLauncher, // something else took the name: `why` says what gives it away
};
// Connects `socket` to the launcher listening under `serverName`, waiting at most
// `timeoutMs` while every way in is taken; never to a listener that is not this user's own.
Reached connectToLauncher(QLocalSocket& socket, const QString& serverName, int timeoutMs,
                          QString* why);
} // namespace instance_platform

// One launcher per user and display. The first start takes the lock and listens; a later
// start finds the lock taken and asks the holder to show its window, then ends. A build
// command asks the holder for a build the same way (build_protocol.h).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,       // this process is the launcher: go on starting
        OtherShown,  // the running launcher shows its window: end with 0
        OtherSilent, // a running launcher did not answer: end with `message`
        Refused,     // whether one runs cannot be told safely: end with `message`
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or asks its holder to show itself. While another start holds the lock
    // but does not listen yet, it waits for it. Where no lock can be had, or only one that
    // another user could take, the start is refused rather than run beside another launcher
    // on the same bcc.cfg. Any `message` is for stderr.
    Claim claim(QString* message);
    // Once claimed first: listens for later starts. The lock alone keeps them from becoming a
    // second launcher, so this may wait until the window is up; a later start waits for it.
    void listen(QString* message);

signals:
    // Another start asked for the window.
    void showRequested();
    // A build command asked for a build; the receiver takes `socket` and answers on it.
    void buildRequested(QLocalSocket* socket, const build_protocol::Request& request);

private:
    void onConnected(QLocalSocket* socket);
    void answer(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    bool dropOldest();

    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<instance_platform::Listener> listener_;
    // The connections not answered yet, oldest first: few, and each for a short while, so
    // that idle connections never use up the process's descriptors.
    QList<QLocalSocket*> connections_;
    QString serverName_;
};
