#pragma once

class QWidget;

// Whether a window brought to the front takes the keyboard with it.
enum class KeyboardFocus { StaysWhereItIs, ComesToWindow };

// Shows the top-level `window` when it is hidden and puts it above the other windows, the one
// that has the focus too, also when that is another program's. With
// KeyboardFocus::StaysWhereItIs the keys typed go on reaching the program that had them.
void showAboveFocusedWindow(QWidget* window, KeyboardFocus focus);

// Shows the top-level `window` when it is hidden, leaving the keyboard where it is, also
// where the window manager would give a new window the focus; a click on it takes it.
void showWithoutTakingKeyboard(QWidget* window);
