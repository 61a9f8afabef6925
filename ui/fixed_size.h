#pragma once

class QMainWindow;

// Keeps a window of fixed size at that size. A window manager that maximises or resizes it
// despite its fixed-size hints (or another program doing so where no window manager runs)
// gets it back at its size. Should the size be forced again and again, the window stops
// asking, and whatever lies beside its menu bar and central area is painted in the window
// colour instead of the toolkit's grey.
void keepFixedSize(QMainWindow* window);
