#include "window_raise.h"

#include <QWidget>

// Where the window manager honours the hint that a new window takes no focus (X11, Wayland):
// the toolkit's own show without activation.
void showWithoutTakingKeyboard(QWidget* window) {
    if (window->isVisible())
        return;
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
}
