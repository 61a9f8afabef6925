#include "compiler_run.h"

#include "output_decoding.h"

#include <QMetaMethod>

#include <algorithm>

CompilerRun::CompilerRun(bool throughWine, const QString& driveC)
    : throughWine_(throughWine)
    , driveC_(driveC) {}

CompilerRun::~CompilerRun() = default;

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// The length of `bytes` without a UTF-8 character that its end cuts short.
qsizetype withoutCutCharacter(const QByteArray& bytes) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const qsizetype size = bytes.size();
    // A character is at most four bytes: back over continuation bytes to its lead byte.
    qsizetype lead = size - 1;
    while (lead >= 0 && size - lead < 4 && (byte(lead) & 0xC0) == 0x80)
        --lead;
    if (lead < 0 || byte(lead) < 0xC0)
        return size;
    const qsizetype length = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : 2;
    return size - lead < length ? lead : size;
}

} // namespace

QString CompilerRun::outputText() const {
    // Whole lines are decoded once, as they come; only the line still being written is
    // decoded again at each look.
    return decodedLines_ +
           decodeCompilerOutput(QByteArray::fromRawData(output_.constData() + decodedBytes_,
                                                        output_.size() - decodedBytes_),
                                throughWine_);
}

bool CompilerRun::keepOutput(const char* data, qsizetype length) {
    static const QMetaMethod readSignal = QMetaMethod::fromSignal(&CompilerRun::bytesRead);
    if (isSignalConnected(readSignal))
        emit bytesRead(QByteArray(data, length));
    // Once cut, nothing more is kept: the kept output ends where the cut fell.
    const qsizetype room = dropped_ > 0 ? 0 : outputLimit - output_.size();
    const qsizetype kept = std::min(room, length);
    const qsizetype before = output_.size();
    output_.append(data, kept);
    dropped_ += length - kept;
    if (kept < length) {
        // The cut falls before the character it would split, so that what is kept stays
        // valid text.
        const qsizetype whole = withoutCutCharacter(output_);
        dropped_ += output_.size() - whole;
        output_.truncate(whole);
    }
    qsizetype lastLineEnd = output_.size();
    const qsizetype searchFrom = std::max(before, decodedBytes_);
    while (lastLineEnd > searchFrom && !isLineEnd(output_.at(lastLineEnd - 1)))
        --lastLineEnd;
    if (lastLineEnd > searchFrom) {
        decodedLines_ +=
            decodeCompilerOutput(QByteArray::fromRawData(output_.constData() + decodedBytes_,
                                                         lastLineEnd - decodedBytes_),
                                 throughWine_);
        decodedBytes_ = lastLineEnd;
    }
    return kept > 0;
}

void CompilerRun::stop() {
    if (ended_)
        return;
    stopped_ = true;
    endCompiler();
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
