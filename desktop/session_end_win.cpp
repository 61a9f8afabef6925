#include "session_end.h"

// On Windows a session's end comes as window messages, which Qt turns into application
// signals: WM_QUERYENDSESSION into commitDataRequest, WM_ENDSESSION into aboutToQuit. The main
// window runs its one shutdown on the first of them; no watcher is needed here.
SessionEndWatcher::SessionEndWatcher(QObject* parent)
    : QObject(parent) {}

SessionEndWatcher::~SessionEndWatcher() = default;
