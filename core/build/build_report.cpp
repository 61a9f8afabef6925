#include "build_report.h"

#include "build_actions.h"
#include "compiler_run.h"
#include "output_decoding.h"
#include "source_place.h"

#include <QDir>

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Where a line without an end is cut: at `longest` bytes, back to the start of a UTF-8
// character that the cut would split.
qsizetype cutOfLongLine(const QByteArray& bytes, qsizetype longest) {
    qsizetype cut = longest;
    for (int back = 0; back < 3 && cut > 1 && (static_cast<uchar>(bytes.at(cut)) & 0xC0) == 0x80;
         ++back)
        --cut;
    return cut;
}

} // namespace

BuildReport::BuildReport(CompilerRun* run, const QString& workingFolder, QObject* parent)
    : QObject(parent)
    , run_(run)
    , workingFolder_(workingFolder)
    , throughWine_(run->throughWine())
    // What came before this report was made, passed on with what comes next.
    , pending_(run->output()) {
    connect(run, &CompilerRun::bytesRead, this,
            [this](const QByteArray& bytes) { take(bytes, false); });
    connect(run, &CompilerRun::finished, this, [this] {
        take({}, true);
        // A program the compiler started may write on: the build the command waited for is
        // over.
        disconnect(run_, nullptr, this, nullptr);
        const int status =
            run_->endingSignal() != 0 ? 128 + run_->endingSignal() : run_->exitStatus();
        emit ended(status);
    });
}

QString BuildReport::placeOf(const QString& file) const {
    if (throughWine_) {
        const QString unixPath = unixPathOfWinePath(file, winePrefix(), workingFolder_);
        if (!unixPath.isEmpty())
            return unixPath;
    }
    // As the system writes paths: Windows' editors and tools expect backslashes there.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(workingFolder_).absoluteFilePath(file)));
}

void BuildReport::take(const QByteArray& bytes, bool atEnd) {
    pending_ += bytes;
    // Whole lines only, so that an error line is changed as a whole; a line without an end
    // goes on in parts once it is long.
    qsizetype end = pending_.size();
    if (!atEnd) {
        while (end > 0 && !isLineEnd(pending_.at(end - 1)))
            --end;
    }
    while (end > 0 || pending_.size() > longestLine) {
        if (end == 0)
            end = cutOfLongLine(pending_, longestLine);
        passOn(decodeCompilerOutput(pending_.first(end), throughWine_));
        pending_.remove(0, end);
        end = 0;
    }
}

void BuildReport::passOn(const QString& text) {
    for (const OutputPiece& piece :
         inEditorsErrorForm(text, [this](const QString& file) { return placeOf(file); })) {
        if (piece.isError)
            emit errorArrived(piece.text);
        else
            emit textArrived(piece.text);
    }
}
