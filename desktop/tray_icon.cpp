#include "tray_icon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>

namespace {

// Hosts that speak StatusNotifierItem report activation, never a double click.
bool statusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return false;
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), bus);
    return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

} // namespace

TrayIcon::TrayIcon(QMenu* popupMenu, QObject* parent)
    : QObject(parent) {
    icon_.setToolTip(QStringLiteral("Zandrell"));
    icon_.setContextMenu(popupMenu);
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
}

bool TrayIcon::addIcon(const QIcon& icon) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    hostReportsDoubleClick_ = !statusNotifierHostPresent();
    icon_.setIcon(icon);
    icon_.show();
    return true;
}

void TrayIcon::removeTrayIcon() {
    icon_.hide();
}

bool TrayIcon::isShown() const {
    return icon_.isVisible();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        emit restoreRequested();
        break;
    case QSystemTrayIcon::Trigger:
        if (!hostReportsDoubleClick_)
            emit restoreRequested();
        break;
    default:
        // The pop-up menu is the toolkit's context menu; everything else is ignored.
        break;
    }
}
