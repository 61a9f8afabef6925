#pragma once

// The toolkit asks the desktop's session bus (D-Bus) for accessibility and for the
// notification area, and waits for an answer without bound: a session bus that is there
// but does not answer (its daemon stopped) would freeze start-up and the tray button.
// When the session bus does not answer within a moment, the toolkit is kept off it for the
// run, and the window and tray work without it. The environment the compilers inherit is
// left as it was. The bus is asked beside the toolkit's own start, so that a bus that
// answers costs the start nothing:
// - startSessionBusProbe(): before the application is made;
// - avoidUnansweringSessionBus(): once it is made, before anything may use the bus; waits
//   for the answer (at most sessionBusTimeoutMs) and acts on it.
void startSessionBusProbe();
void avoidUnansweringSessionBus();

// How long a call to the session bus may take before the program goes on without it.
constexpr int sessionBusTimeoutMs = 2000;
