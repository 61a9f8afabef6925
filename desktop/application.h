#pragma once

#include <QApplication>
#include <memory>

// Makes the program's QApplication. When the toolkit cannot open a display (DISPLAY unset,
// empty or naming a server that is not there), it would abort with advice to reinstall;
// instead the program says on stderr which display could not be opened and ends with
// status 1, before it has read or written anything. A session bus that does not answer is
// kept out of the way (session_bus.h).
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);
