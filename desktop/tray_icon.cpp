/*
 * Wraps one system tray icon and reduces its activations to a single restore request: addIcon
 * finds out which kind of host will dock the icon, and onActivated uses that answer to decide
 * whether a plain Trigger counts.
 */
#include "tray_icon.h"

#include "tray_host.h"

#include <QMenu>

TrayIcon::TrayIcon(QMenu* popupMenu, QObject* parent)
    : QObject(parent) {
    icon_.setToolTip(QStringLiteral("Zandrell"));
    icon_.setContextMenu(popupMenu);
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
}

bool TrayIcon::addIcon(const QIcon& icon) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    hostReportsDoubleClick_ = !trayHostIsStatusNotifier();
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
        // Trigger stands in for the double click only on hosts that never report one; elsewhere it
        // is a single click.
        if (!hostReportsDoubleClick_)
            emit restoreRequested();
        break;
    default:
        // The pop-up menu is the toolkit's context menu; everything else is ignored.
        break;
    }
}
