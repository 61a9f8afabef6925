#include "window_raise.h"

#include <QWidget>

// The window manager decides: a window the launcher raises goes on top where it allows, and
// a window shown without activating leaves the focus where it is.
void showAboveFocusedWindow(QWidget* window, KeyboardFocus focus) {
    if (!window->isVisible()) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, focus == KeyboardFocus::StaysWhereItIs);
        window->show();
    }
    window->raise();
}
