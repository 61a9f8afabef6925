/*
 * Names the signal that ended a compiler, in the system's words.
 */
#include "compiler_run.h"

#include <cstring>

QString CompilerRun::endingSignalName() const {
    if (endingSignal_ == 0)
        return {};
    return QString::fromLocal8Bit(strsignal(endingSignal_));
}
