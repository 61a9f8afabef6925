#pragma once

#include <QWidget>

// Names the program and sums up the three hotkeys; its OK button hides it.
class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);
};
