#pragma once

#include <QList>
#include <QString>

// Every sentence that the hotkey backends show the user, in one place, so that the same fault
// reads the same on every platform.

// One key.
// "F5 is held by another program; it will not start the compiler."
QString keyTakenByAnotherProgram(int vkey);
QString keyHeldAlreadyByThisProgram(int vkey);
QString keyNotOnThisKeyboard(int vkey);
QString keyNotHeldX11Error(int vkey, int errorCode);
// On a display with several screens, the key could be held on some only.
// "F6 is held by another program on screen 1 of this display; there it will not start the
// compiler."
QString keyTakenOnScreens(int vkey, const QList<int>& screens);
QString keyNotHeldX11ErrorOnScreens(int vkey, const QList<int>& screens, int errorCode);
QString keyCannotBeHeldOnX11(int vkey);
QString keyNotHeldWindowsError(int vkey, unsigned long errorCode);
// The desktop portal left the key without a trigger: where the user can give it one.
QString keyNotBoundByDesktop(int vkey, const QString& description);
// The desktop portal bound the key to `trigger` (its own description of it).
QString keyBoundByDesktop(int vkey, const QString& description, const QString& trigger);

// The whole session.
// Where the desktop gives no keys: how to bind them in the desktop in use (told by its
// compositor's own variable, or XDG_CURRENT_DESKTOP) to the build commands, zandrell --run and
// the others.
QString keysThroughCommands();
QString noKeysInWaylandSession();
QString noX11Display(const QString& platformName);
QString x11KeysOnlyWhileX11HasFocus();
QString noHotkeysOnThisPlatform();
// The portal's answer to a request: 1 the user cancelled it, 2 it failed otherwise.
QString desktopRefusedShortcuts(unsigned response);
// The desktop has not answered at once: it is asking the user (GNOME does, in a dialog).
QString desktopAsksUserForShortcuts();
// The desktop gave no key, and its portal did not take the program's app id for `reason`
// (it knows no desktop entry under it, which some desktops need before they give keys).
QString desktopDoesNotKnowProgram(const QString& reason);
// A D-Bus error from the portal, such as a missing method or a portal that quit.
QString desktopShortcutsError(const QString& message);
// The desktop ended the program's shortcuts, or its portal left the bus.
QString desktopEndedShortcuts();
