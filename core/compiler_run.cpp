#include "compiler_run.h"

#include "output_decoding.h"

#include <algorithm>

CompilerRun::CompilerRun(bool throughWine, const QString& driveC)
    : throughWine_(throughWine)
    , driveC_(driveC) {}

CompilerRun::~CompilerRun() = default;

QString CompilerRun::outputText() const {
    return decodeCompilerOutput(output_, throughWine_);
}

bool CompilerRun::keepOutput(const char* data, qsizetype length) {
    const qsizetype room = outputLimit - output_.size();
    const qsizetype kept = std::min(room, length);
    output_.append(data, kept);
    dropped_ += length - kept;
    return kept > 0;
}

void CompilerRun::markEnded(int exitStatus, int endingSignal) {
    ended_ = true;
    exitStatus_ = exitStatus;
    endingSignal_ = endingSignal;
    emit finished();
}

void CompilerRun::deleteWhenDone(bool outputClosed) {
    // A program the compiler started may go on writing to the output after the compiler
    // ended: it is read until its end, so that the program is not killed by a closed pipe.
    if (ended_ && outputClosed)
        deleteLater();
}
