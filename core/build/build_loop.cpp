/*
 * Follows the compiler runs handed to add() and turns the state of the newest one into texts to
 * show. add() drops what was known of the build before; from then on the run's signals refill the
 * output and the first error through takeOutput(), and newestChanged tells listeners to read the
 * texts again. Its first flag marks a new build, its second the end of one. Older runs stay in
 * running_ only to be counted until they finish, which othersChanged reports.
 */
#include "build_loop.h"

#include "compiler_run.h"
#include "runtime_font.h"
#include "source_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// What wine says when it makes a new prefix, which takes it many seconds.
constexpr auto winePreparing = "wine: created the configuration directory";

// wine names the files it reads in its own form ("z:\home\me\game.bb", "c:\users\me"),
// which no Linux editor opens.
QString unixPlace(const QString& file, bool throughWine) {
    if (!throughWine || !isWindowsPath(file))
        return file;
    // Where no Unix path comes back, the name stays as the compiler wrote it, so that the error
    // still names a file.
    const QString unixPath = unixPathOfWinePath(file);
    return unixPath.isEmpty() ? file : unixPath;
}

} // namespace

BuildLoop::BuildLoop() = default;
BuildLoop::~BuildLoop() = default;

// A null run changes nothing: the build before stays the newest. throughWine_ has to be set before
// takeOutput(), which uses it to translate the error's file name.
void BuildLoop::add(CompilerRun* run, const QString& commandLine, BuildAction action,
                    const QString& compiler) {
    if (!run)
        return;
    ++number_;
    newest_ = run;
    commandLine_ = commandLine;
    compiler_ = compiler;
    action_ = action;
    throughWine_ = run->throughWine();
    driveC_ = run->driveC();
    ended_ = false;
    exitStatus_ = 0;
    endingSignal_ = 0;
    signalName_.clear();
    stopped_ = false;
    outputWasCut_ = false;
    text_.clear();
    error_.reset();
    missingFont_.reset();
    // A stat per Run or Debug under wine; F7's executable and a check run no program.
    if (action == BuildAction::Run || action == BuildAction::Debug) {
        if (const std::optional<RuntimeFont> font = runtimeFontFor(throughWine_);
            font && !QFileInfo::exists(font->place)) {
            missingFont_ = font;
        }
    }
    follow(run);
    // The signals connected in follow() tell only of what comes later; output the run already
    // holds is read here.
    takeOutput(*run);
    emit newestChanged(true, false);
}

// A run deletes itself after finished(), so the lambdas hold it through a QPointer, which turns
// null instead of dangling. Output of a run that is no longer the newest is ignored.
void BuildLoop::follow(CompilerRun* run) {
    running_.emplace_back(run);
    const QPointer<CompilerRun> watched(run);
    connect(run, &CompilerRun::outputArrived, this, [this, watched] {
        if (watched && watched == newest_) {
            takeOutput(*watched);
            emit newestChanged(false, false);
        }
    });
    connect(run, &CompilerRun::finished, this, [this, watched] {
        // Taken out before either signal goes out, so that runningText() no longer counts this run
        // when listeners ask.
        std::erase_if(running_, [&](const QPointer<CompilerRun>& r) { return !r || r == watched; });
        if (!watched || watched != newest_) {
            emit othersChanged();
            return;
        }
        // Everything the texts need is copied now, as the run will soon be gone. The last
        // takeOutput() catches what came after the last outputArrived.
        ended_ = true;
        exitStatus_ = watched->exitStatus();
        endingSignal_ = watched->endingSignal();
        signalName_ = watched->endingSignalName();
        stopped_ = watched->wasStopped();
        takeOutput(*watched);
        emit newestChanged(false, true);
    });
}

// The whole output is taken anew each time, not appended. An error line that arrived in two parts
// is thus first seen with half its message and corrected at the next call.
void BuildLoop::takeOutput(const CompilerRun& run) {
    outputWasCut_ = run.outputWasCut();
    text_ = run.outputText();
    error_ = firstCompilerError(text_);
    if (error_)
        error_->file = unixPlace(error_->file, throughWine_);
}

QString BuildLoop::commandLineText() const {
    return commandLine_ + (throughWine_ ? QStringLiteral("   (through wine)") : QString());
}

QString BuildLoop::statusText() const {
    if (!hasBuild())
        return {};
    // The order counts: a stopped run reads as stopped even when a signal ended it, and the exit
    // status is shown only when neither holds.
    QString status;
    if (!ended_)
        status = text_.contains(QLatin1String(winePreparing))
                     ? QStringLiteral("Running: wine is preparing its configuration, which takes "
                                      "a while the first time.")
                     : QStringLiteral("Running.");
    else if (stopped_)
        status = action_ == BuildAction::Check ? QStringLiteral("Stopped: a newer save is checked.")
                                               : QStringLiteral("Stopped.");
    else if (endingSignal_ != 0)
        status = QStringLiteral("Ended by signal %1 (%2).").arg(endingSignal_).arg(signalName_);
    else
        status = QStringLiteral("Exit status %1.").arg(exitStatus_);
    // ended_ is needed here: add() sets status and signal to 0, so a build still running would
    // otherwise pass for a success.
    const bool succeeded = ended_ && exitStatus_ == 0 && endingSignal_ == 0;
    if (action_ == BuildAction::Exe && succeeded && !driveC_.isEmpty()) {
        status += QStringLiteral("\nThe executable is %1.")
                      .arg(QDir::toNativeSeparators(
                          QDir::cleanPath(driveC_ + QStringLiteral("/bin.exe"))));
        // It loads the product's fmod.dll from its own folder, and ends at once without one
        // (wine says nothing but status 53). The name counts in any letter case there.
        if (QDir(driveC_).entryList({QStringLiteral("fmod.dll")}, QDir::Files).isEmpty()) {
            // The compiler sits in the product's bin folder, beside its fmod.dll.
            const qsizetype separator =
                std::max(compiler_.lastIndexOf(u'/'), compiler_.lastIndexOf(u'\\'));
            // "C:\Blitz3D\bin\blitzcc.exe" gives "C:\Blitz3D\bin\fmod.dll"; a bare name has no
            // folder to offer, and the general advice is given.
            const QString productFmod =
                separator < 0 ? QString()
                              : compiler_.left(separator + 1) + QStringLiteral("fmod.dll");
            status +=
                productFmod.isEmpty()
                    ? QStringLiteral("\nIt needs the product's fmod.dll (from its bin "
                                     "folder) beside it, or it ends at once.")
                    : QStringLiteral("\nIt needs the product's fmod.dll beside it, or it "
                                     "ends at once: copy %1 to %2.")
                          .arg(productFmod, QDir::toNativeSeparators(QDir::cleanPath(driveC_)));
        }
    }
    if (outputWasCut_)
        status += QStringLiteral("\nOnly the first %1 bytes of the output are shown.")
                      .arg(CompilerRun::outputLimit);
    return status;
}

// An error line wins over the exit status, even over 0. Empty while no error is known in a running
// build, and after a failure without an error line, which statusText() describes.
QString BuildLoop::resultText() const {
    if (error_)
        return QStringLiteral("Error in \"%1\", line %2, column %3: %4")
            .arg(error_->file)
            .arg(error_->line)
            .arg(error_->column)
            .arg(error_->message);
    if (ended_ && exitStatus_ == 0 && endingSignal_ == 0)
        return QStringLiteral("No errors.");
    return {};
}

// The newest run is counted until it ends. With two older ones still going this says 3 builds, and
// once the newest has finished, 2 earlier builds.
QString BuildLoop::runningText() const {
    const qsizetype running = static_cast<qsizetype>(running_.size());
    if (!ended_ && running >= 2)
        return QStringLiteral("%1 builds are running at once; this window follows the newest.")
            .arg(running);
    if (ended_ && running == 1)
        return QStringLiteral("An earlier build is still running.");
    if (ended_ && running >= 2)
        return QStringLiteral("%1 earlier builds are still running.").arg(running);
    return {};
}

QString BuildLoop::missingFontText() const {
    return missingFont_ ? missingRuntimeFontText(*missingFont_) : QString();
}

// A Run, Debug or Check that goes well stays silent; a successful Exe speaks up to tell where the
// executable is, if drive C is known.
bool BuildLoop::hasSomethingToSay() const {
    if (!hasBuild())
        return false;
    const bool succeeded = ended_ && exitStatus_ == 0 && endingSignal_ == 0;
    // Stopped for a newer build, which comes at once and says what there is to say.
    if (stopped_)
        return false;
    if (ended_ && !succeeded)
        return true;
    if (text_.contains(QLatin1String(winePreparing)) || error_ || missingFont_)
        return true;
    return action_ == BuildAction::Exe && succeeded && !driveC_.isEmpty();
}

// Nothing is returned both on success and when no font is missing. After a failure missingFont_ is
// kept, so the copy can be tried again.
std::optional<QString> BuildLoop::copyMissingFont() {
    if (!missingFont_)
        return std::nullopt;
    const QString source = missingFont_->copy;
    if (!QFileInfo::exists(source))
        return QStringLiteral("wine's own %1 is not there: install wine's fonts (the Debian "
                              "package fonts-wine) and try again.")
            .arg(source);
    if (const std::optional<QString> refusal =
            copyIntoWinePrefix(missingFont_->root, source, missingFont_->place))
        return QStringLiteral("Cannot copy %1 to %2: %3.")
            .arg(source, missingFont_->place, *refusal);
    missingFont_.reset();
    emit othersChanged();
    return std::nullopt;
}
