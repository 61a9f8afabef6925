#include "session_end.h"

// On Windows the end of a session reaches the window as a close request of its own
// (Qt turns WM_ENDSESSION into the application's commitDataRequest and quit).
SessionEndWatcher::SessionEndWatcher(QObject* parent)
    : QObject(parent) {}

SessionEndWatcher::~SessionEndWatcher() = default;
