#pragma once

// Hosts that speak StatusNotifierItem (over D-Bus) report activation, never a double click.
// True when such a host is the one the tray icon will dock with.
bool trayHostIsStatusNotifier();
