/*
 * Runs a detached thread that reads blocks of bytes, has the framing cut them into messages and
 * posts each body to the receiver's event loop. Thread and object meet only in Shared, which both
 * own, so its mutex outlives whichever goes first. The thread returns after posting an ending, or
 * once a post finds the receiver gone.
 */
#include "lsp_input.h"

#include "lsp_channel.h"
#include "lsp_framing.h"

#include <QMutex>
#include <QMutexLocker>

#include <thread>
#include <vector>

// What the reading thread and this object share: the object may be gone before the thread.
struct MessageInput::Shared {
    QMutex mutex;
    MessageInput* receiver = nullptr;

    template <typename Deliver> bool post(Deliver deliver) {
        // Held until the call is queued: the destructor needs the same mutex, so the receiver
        // cannot go between the check and the use.
        const QMutexLocker lock(&mutex);
        if (!receiver)
            return false;
        // Queued with the receiver as its context: dropped if the receiver goes first.
        MessageInput* to = receiver;
        QMetaObject::invokeMethod(
            to, [to, deliver] { deliver(to); }, Qt::QueuedConnection);
        return true;
    }
};

MessageInput::MessageInput(QObject* parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>()) {
    shared_->receiver = this;
}

MessageInput::~MessageInput() {
    // Waits for a post in progress; later ones find null and return false.
    const QMutexLocker lock(&shared_->mutex);
    shared_->receiver = nullptr;
}

void MessageInput::start() {
    // Captures the shared state and not `this`, which may be destroyed while the thread is blocked
    // in a read.
    std::thread([shared = shared_] {
        MessageFraming framing;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            QString why;
            const qint64 length =
                lsp_channel::read(buffer.data(), static_cast<qint64>(buffer.size()), &why);
            // Zero is the end of the input, where the framing tells whether a message was cut
            // short; a negative length is a failed read.
            if (length <= 0) {
                const QString ending =
                    length < 0 ? QStringLiteral("the client's input cannot be read: %1; the "
                                                "server ends.")
                                     .arg(why)
                               : framing.endOfInput();
                shared->post([ending](MessageInput* to) { emit to->ended(ending); });
                return;
            }
            framing.append(buffer.data(), length);
            for (;;) {
                MessageFraming::Next next = framing.next();
                if (next.kind == MessageFraming::Next::Kind::NeedMore)
                    break;
                if (next.kind == MessageFraming::Next::Kind::Fatal) {
                    shared->post([error = next.error](MessageInput* to) { emit to->ended(error); });
                    return;
                }
                if (!shared->post([body = std::move(next.body)](MessageInput* to) {
                        emit to->messageArrived(body);
                    }))
                    return;
            }
        }
    }).detach();
}
