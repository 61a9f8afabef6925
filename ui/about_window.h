#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// Names the program, sums up the three hotkeys and names the settings file in use; its OK
// button hides it. A window of its
// own, owned by no other: it stays while the main window is in the notification area.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(const QString& cfgPath, QWidget* parent = nullptr);

private:
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Command1 = nullptr;
};
