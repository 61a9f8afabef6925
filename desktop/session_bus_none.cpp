#include "session_bus.h"

// Without D-Bus nothing waits on a session bus.
void keepToolkitOffSilentSessionBus() {}
void restoreSessionBusAddress() {}
