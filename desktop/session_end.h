#pragma once

#include <QObject>

// Turns the ways a desktop session ends a program without closing its window (on Unix:
// SIGTERM, SIGHUP, SIGINT) into one closeRequested() on the GUI thread.
class SessionEndWatcher : public QObject {
    Q_OBJECT

public:
    explicit SessionEndWatcher(QObject* parent = nullptr);
    ~SessionEndWatcher() override;

signals:
    void closeRequested();
};
