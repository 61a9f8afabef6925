#include "tray_host.h"

#include "session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

// One call with a bound: a bus or watcher that stops answering while the program runs
// delays the tray button by moments, not by the library's 25 seconds for each call.
QVariant answerOf(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, sessionBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
}

} // namespace

bool trayHostIsStatusNotifier() {
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!answerOf(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {watcher})
             .toBool())
        return false;
    return answerOf(watcher, QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {watcher, QStringLiteral("IsStatusNotifierHostRegistered")})
        .value<QDBusVariant>()
        .variant()
        .toBool();
}
