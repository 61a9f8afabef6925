#include "tray_host.h"

// Without D-Bus the platform's own notification area reports double clicks.
bool trayHostIsStatusNotifier() {
    return false;
}
