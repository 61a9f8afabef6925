#pragma once

class QMainWindow;

// A window of fixed size that a window manager maximises or resizes anyway (or another program
// does, where no window manager runs) keeps its controls where they are, and whatever lies
// beside its menu bar and central area is painted in the window colour instead of being left
// in the toolkit's grey. The size is not asked back: that would fight the window manager.
void fillBesideContents(QMainWindow* window);
