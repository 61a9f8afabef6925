#pragma once

// How long a file's writes must have stopped before the launcher takes the change in: long
// enough for an editor's save in steps (emptied, then written; or written, then renamed over)
// to be one change, short enough for the launcher to follow at once to the eye.
inline constexpr int fileSettleMs = 150;
