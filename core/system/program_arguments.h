#pragma once

#include <QStringList>

// The program's arguments, its name first, as they were given: on Windows from the UTF-16
// command line, which keeps every letter (the C runtime's `argv` holds them in the ANSI code
// page, which has no "и" or "😀" under Windows-1252); elsewhere `argv` in the locale's
// encoding. Needs no application object. One file per platform.
QStringList programArguments(int argc, char* argv[]);
