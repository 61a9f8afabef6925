#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

// The notification-area icon (tip "Zandrell") that the main window hides behind. A double
// click on it asks for the window back; a right click opens the given pop-up menu at the
// pointer; a single left click and pointer movement do nothing.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(QMenu* popupMenu, QObject* parent = nullptr);

    // Shows the icon (once, however often asked). False when this desktop has no
    // notification area to show it in.
    bool addIcon(const QIcon& icon);
    void removeTrayIcon();
    bool isShown() const;

signals:
    void restoreRequested();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon icon_;
    bool hostReportsDoubleClick_ = true;
};
