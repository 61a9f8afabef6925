#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// Reads the client's messages on a thread of its own, blocked in the system's read while the
// client is silent (no timer, no wake-up), and hands each message's body to the thread that
// made it. The thread is not waited for at the end: a read cannot be called off, and the
// process's end ends it.
class MessageInput : public QObject {
    Q_OBJECT

public:
    explicit MessageInput(QObject* parent = nullptr);
    ~MessageInput() override;

    void start();

signals:
    void messageArrived(const QByteArray& body);
    // The input ended: `why` is empty when it ended between messages.
    void ended(const QString& why);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
