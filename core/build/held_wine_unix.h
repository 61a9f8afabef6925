#pragma once

#include <memory>

class HeldWine;
struct PreparedStart;

// Starts wine's command interpreter in the wine and with the environment of `prepared`'s
// compiler, waiting on a pipe the launcher never writes to (HeldWine); null where the compiler
// does not run through wine or it could not start.
std::unique_ptr<HeldWine> holdWineOf(const PreparedStart& prepared);
