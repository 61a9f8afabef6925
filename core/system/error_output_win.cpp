#include "error_output.h"

// A Windows GUI program has no standard error unless it was handed one, and writing to a
// full pipe there is the rare case of a console redirect: nothing to do.
void keepErrorOutputFromBlocking() {}
