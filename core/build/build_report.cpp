#include "build_report.h"

#include "build_actions.h"
#include "compiler_run.h"
#include "source_place.h"

#include <QDir>

BuildReport::BuildReport(CompilerRun* run, const QString& workingFolder, QObject* parent)
    : QObject(parent)
    , run_(run)
    , workingFolder_(workingFolder)
    , throughWine_(run->throughWine()) {
    connect(run, &CompilerRun::outputArrived, this, [this] { takeOutput(false); });
    connect(run, &CompilerRun::finished, this, [this] {
        takeOutput(true);
        const int status =
            run_->endingSignal() != 0 ? 128 + run_->endingSignal() : run_->exitStatus();
        emit ended(status);
    });
    // What came before this report was made.
    takeOutput(false);
}

void BuildReport::takeOutput(bool atEnd) {
    if (!run_)
        return;
    const QString text = run_->outputText();
    qsizetype end = text.size();
    if (!atEnd) {
        // Whole lines only: an error line is changed as a whole.
        while (end > sent_ && text.at(end - 1) != u'\n' && text.at(end - 1) != u'\r')
            --end;
    }
    if (end <= sent_)
        return;
    const auto placeOf = [this](const QString& file) {
        if (throughWine_) {
            const QString unixPath = unixPathOfWinePath(file, winePrefix(), workingFolder_);
            if (!unixPath.isEmpty())
                return unixPath;
        }
        // As the system writes paths: Windows' editors and tools expect backslashes there.
        return QDir::toNativeSeparators(
            QDir::cleanPath(QDir(workingFolder_).absoluteFilePath(file)));
    };
    QString part = inEditorsErrorForm(text.sliced(sent_, end - sent_), placeOf);
    sent_ = end;
    if (atEnd && run_->outputWasCut())
        part += QStringLiteral("\n(zandrell: the compiler's output past %1 MiB is not shown)\n")
                    .arg(CompilerRun::outputLimit >> 20);
    emit textArrived(part);
}
