#include "global_hotkey_p.h"

// Linux picks its backend at run time: X11 grabs when the program runs on an X display
// (XWayland included); the desktop portal when it runs as a Wayland client, or without an X
// display, and the session bus has the portal; otherwise nothing, said plainly.

std::unique_ptr<GlobalHotkey::Backend> makeGlobalHotkeyBackend(GlobalHotkey& owner) {
    if (hasX11Connection())
        return makeX11HotkeyBackend(owner);
    if (sessionBusOffersPortal())
        return makePortalHotkeyBackend(owner);
    return makeNoHotkeyBackend(x11HotkeyProblem());
}

QString sessionHotkeyProblem() {
    if (!hasX11Connection() && sessionBusOffersPortal())
        return {}; // the portal answers for each key
    return x11HotkeyProblem();
}
