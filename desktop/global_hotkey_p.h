#pragma once

#include "global_hotkey.h"

#include <functional>
#include <memory>

// What every backend does for one GlobalHotkey. Each platform's backend is one file:
// global_hotkey_x11.cpp, global_hotkey_portal.cpp, global_hotkey_win.cpp and
// global_hotkey_none.cpp. CMake picks the files of the platform; on Linux,
// global_hotkey_linux.cpp picks X11 or the portal at run time.
struct GlobalHotkey::Backend {
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    virtual ~Backend() = default;

    virtual bool isHeld() const = 0;
    virtual QString failure() const = 0;
    virtual void release() = 0;
    virtual QString desktopTrigger() const { return {}; }
    // Where the backend reads the key on a thread of its own; others never call it.
    virtual void setStartAtOnce(std::function<bool()> start) { (void)start; }
};

// The backend of this run, for `owner`, and the problem of the whole session (see
// globalHotkeyProblem()): one pair per platform.
std::unique_ptr<GlobalHotkey::Backend> makeGlobalHotkeyBackend(GlobalHotkey& owner);
QString sessionHotkeyProblem();

// X11 grabs on Qt's own X connection; the problem is empty when keys can be held everywhere.
bool hasX11Connection();
std::unique_ptr<GlobalHotkey::Backend> makeX11HotkeyBackend(GlobalHotkey& owner);
QString x11HotkeyProblem();

// The desktop portal's global shortcuts, over the session bus.
bool sessionBusOffersPortal();
std::unique_ptr<GlobalHotkey::Backend> makePortalHotkeyBackend(GlobalHotkey& owner);

// Holds nothing; says `why` as its failure.
std::unique_ptr<GlobalHotkey::Backend> makeNoHotkeyBackend(const QString& why);
