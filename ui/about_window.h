#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// Names the program and sums up the three hotkeys; its OK button hides it. A window of its
// own, owned by no other: it stays while the main window is in the notification area.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // `perUserCfgPath`: the settings file where it is not beside the program (a per-user
    // file of an installed copy), named in the tip of the text; empty where it is beside.
    explicit AboutWindow(const QString& perUserCfgPath = QString(), QWidget* parent = nullptr);

private:
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
};
