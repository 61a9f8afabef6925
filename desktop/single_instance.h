#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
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
// Takes the lock; returns nothing when another process holds it. Sets `error` when the lock
// cannot be made at all.
std::unique_ptr<InstanceLock> tryLock(const QString& name, QString* error);
// The name the running launcher listens on, for QLocalServer and QLocalSocket.
QString serverName(const QString& name);
// Lends the running launcher this start's right to bring a window to the front, where the
// system keeps that right to the program the user has just started (Windows).
void letOtherTakeFocus();
} // namespace instance_platform

// One launcher per user and display. The first start takes the lock and listens; a later
// start finds the lock taken and asks the holder to show its window, then ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,       // this process is the launcher: go on starting
        OtherShown,  // the running launcher shows its window: end with 0
        OtherSilent, // a running launcher did not answer: end with `message`
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or asks its holder to show itself. While another start holds the lock
    // but does not listen yet, it waits for it. Any `message` is for stderr.
    Claim claim(QString* message);
    // Once claimed first: listens for later starts. The lock alone keeps them from becoming a
    // second launcher, so this may wait until the window is up; a later start waits for it.
    void listen(QString* message);

signals:
    // Another start asked for the window.
    void showRequested();

private:
    void onNewConnection();
    void answer(QLocalSocket* socket);

    std::unique_ptr<InstanceLock> lock_;
    QString serverName_;
    QLocalServer* server_ = nullptr;
};
