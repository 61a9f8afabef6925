#pragma once

// Makes the program's messages on standard error (its own and the toolkit's) safe to write
// whatever standard error is: a pipe that nobody reads, one whose reader has gone, or none
// at all. From then on a message never waits and never ends the program (SIGPIPE is
// ignored); what does not fit is dropped. Standard error itself is left as it is for the
// programs the launcher starts. Called at the very start, once descriptors 0-2 exist.
void keepErrorOutputFromBlocking();

class QString;

// One of the program's own messages on standard error, as "zandrell: TEXT" on a line of its
// own, written at once.
void sayOnStandardError(const QString& text);
