#pragma once

#include <optional>

// The programs the launcher starts are the user's: a build, or the game it runs, goes on
// writing its output after the launcher has ended, however it ended (a crash and SIGKILL
// included). Where the launcher reads the compiler's output through a pipe, a small keeper
// process holds a second reader of every such pipe; while the launcher lives it only waits
// for the pipes' ends, and once the launcher is gone it reads and drops what is still written,
// each pipe while the compiler started with it runs.

// The keeper is the launcher's own executable started with this option, which only the
// launcher gives.
inline constexpr auto outputKeeperOption = "--keep-compiler-output";

// Runs the keeper when the command line asks for it and returns its exit status; nothing
// otherwise. Called first thing in main, before any toolkit object exists.
std::optional<int> runOutputKeeperIfAsked(int argc, char* argv[]);

// Starts the keeper once, off the key path (after the launcher's first paint). Compilers
// started before it runs have no second reader.
void startOutputKeeper();
