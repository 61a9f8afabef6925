#include "standard_output.h"

// A stream is bytes here already.
void writeOutputUnchanged() {}
