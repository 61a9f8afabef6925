#pragma once

#include <QApplication>
#include <memory>

// Makes the program's QApplication. When the toolkit cannot open a display (DISPLAY unset,
// empty or naming a server that is not there), it would abort with advice to reinstall;
// instead the program says on stderr which display could not be opened and ends with
// status 1, before it has read or written anything. A session bus that does not answer is
// kept out of the way (session_bus.h).
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

#include <functional>

class QWidget;

// Runs `work` once `window` has painted itself the first time: what must be done at start
// but need not keep the user from seeing the window.
void whenFirstPainted(QWidget& window, std::function<void()> work);

// Gives back to the system the memory that the start used and freed: the toolkit reads the
// whole font list once (some megabytes) and frees it in the middle of the heap, where the C
// library would otherwise keep it for good.
void returnFreedStartMemory();
