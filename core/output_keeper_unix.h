#pragma once

// Hands the keeper (output_keeper.h) a second reader of a compiler's output pipe: from then on
// the pipe has a reader until its writers are gone, whether the launcher lives or not. Does
// nothing while no keeper runs. Cheap enough for the key path: one message on a socket.
void keepOutputReadable(int pipeReadEnd);
