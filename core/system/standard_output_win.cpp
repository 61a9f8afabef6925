/*
 * Flushes both streams before switching their descriptors to binary mode, which stops newline
 * translation.
 */
#include "standard_output.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

void writeOutputUnchanged() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
