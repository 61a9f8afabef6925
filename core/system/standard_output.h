#pragma once

// Makes standard output and error take the bytes written to them as they are. The C runtime of
// Windows writes a text stream's LF as CR LF, and so doubles the CR of a compiler's own CR LF,
// which editors then show as a stray character at the end of every line. Called before the first
// write.
void writeOutputUnchanged();
