#pragma once

#include <QString>

// Sentences that every hotkey backend shows the user in the same words.

// "F5 is held by another program; it will not start the compiler."
QString keyTakenByAnotherProgram(int vkey);
