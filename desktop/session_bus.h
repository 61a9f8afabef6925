#pragma once

// The toolkit asks the desktop's session bus (D-Bus) for accessibility and for the
// notification area, and waits for an answer without bound: a session bus that is there
// but does not answer (its daemon stopped) would freeze start-up and the tray button.
// When the session bus does not answer within a moment, the toolkit is kept off it for the
// run, and the window and tray work without it. The environment the compilers inherit is
// left as it was. The toolkit connects to the bus while the application is being made (Qt 6.8
// does so for its desktop services, before the display is open), so the bus is asked first;
// one that answers does so at once:
// - keepToolkitOffSilentSessionBus(): before the application is made; asks the bus (waits at
//   most sessionBusTimeoutMs) and, when it is silent, points the toolkit away from it;
// - restoreSessionBusAddress(): once the application is made, before anything may use the
//   bus; leaves the toolkit's failed connection in place and gives the address back.
void keepToolkitOffSilentSessionBus();
void restoreSessionBusAddress();

// How long a call to the session bus may take before the program goes on without it.
constexpr int sessionBusTimeoutMs = 2000;
