/*
 * Learns which commands the user's compiler knows and holds them in a list with an index by
 * lower-case name. useCompilerOf works out the compiler file and its identity, then either takes
 * the listing kept on disk or starts a compiler run; listingEnded receives that run's output,
 * keeps it and hands it on to take, which replaces the list and emits changed. key_ names the
 * compiler whose commands are held and listingKey_ the one being asked, so a repeated call for
 * either does nothing.
 */
#include "command_catalog.h"

#include "build_actions.h"
#include "compiler_run.h"
#include "error_output.h"
#include "guarded_file.h"
#include "process_start.h"
#include "source_place.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr auto cacheFormat = "zandrell command list 1";
constexpr qsizetype largestListing = 4 * 1024 * 1024;

// The compiler file as this system names it: a Windows path of a compiler run through wine
// is found in wine's drives.
QString compilerFile(const QString& program) {
    if (QDir::separator() != u'\\' && isWindowsPath(program)) {
        const QString unixPath = unixPathOfWinePath(program);
        return unixPath.isEmpty() ? program : unixPath;
    }
    return program;
}

// Path, size and time: a compiler replaced or updated is another one.
QString identityOf(const QString& file) {
    // A file that does not exist gets -1 for both its size and its time.
    const QFileInfo info(file);
    return QStringLiteral("%1\n%2\n%3")
        .arg(QDir::cleanPath(info.absoluteFilePath()))
        .arg(info.exists() ? info.size() : -1)
        .arg(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
}

// Only the path goes into the file name, so a compiler updated in place overwrites its old
// listing; the identity in the header tells the two apart.
QString cachePathFor(const QString& file) {
    const QByteArray hash =
        QCryptographicHash::hash(QDir::cleanPath(QFileInfo(file).absoluteFilePath()).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(20);
    return QDir(commandCacheFolder())
        .filePath(QStringLiteral("commands-%1.txt").arg(QString::fromLatin1(hash)));
}

// The kept listing when it is of this very compiler file.
std::optional<QString> cachedListing(const QString& cachePath, const QString& identity) {
    GuardedFile file(cachePath);
    QString why;
    const std::optional<QByteArray> content = file.read(largestListing, &why);
    if (!content || content->size() > largestListing)
        return std::nullopt;
    const QString text = QString::fromUtf8(*content);
    // The header is the format line, the three lines of the identity and an empty line; the
    // listing is what follows it.
    const QString header = QLatin1String(cacheFormat) + u'\n' + identity + QStringLiteral("\n\n");
    if (!text.startsWith(header))
        return std::nullopt;
    return text.mid(header.size());
}

void keepListing(const QString& cachePath, const QString& identity, const QString& listing) {
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly)) {
        sayOnStandardError(QStringLiteral("cannot keep the compiler's command list in %1: %2")
                               .arg(QDir::toNativeSeparators(cachePath), file.errorString()));
        return;
    }
    file.write((QLatin1String(cacheFormat) + u'\n' + identity + QStringLiteral("\n\n") + listing)
                   .toUtf8());
    // commit also fails when an earlier write did, so the write above needs no check of its own.
    if (!file.commit())
        sayOnStandardError(QStringLiteral("cannot keep the compiler's command list in %1: %2")
                               .arg(QDir::toNativeSeparators(cachePath), file.errorString()));
}

} // namespace

QString commandCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

CommandCatalog::CommandCatalog(QObject* parent)
    : QObject(parent) {
    listingTimeout_.setSingleShot(true);
    listingTimeout_.setInterval(listingTimeoutMs);
    connect(&listingTimeout_, &QTimer::timeout, this, [this] {
        if (listing_)
            listing_->stop();
    });
}

CommandCatalog::~CommandCatalog() {
    if (listing_)
        listing_->stop();
}

// The pointer leads into commands_ and holds until take replaces the list.
const CommandSyntax* CommandCatalog::find(QStringView name) const {
    const auto found = byName_.constFind(name.toString().toLower());
    return found == byName_.cend() ? nullptr : &commands_.at(*found);
}

void CommandCatalog::useCompilerOf(const Settings& settings) {
    QString whyNot;
    const std::optional<LaunchCommand> command = commandListCommandFor(settings, &whyNot);
    // Without a command line to run, the commands held so far stay.
    if (!command)
        return;
    const QString file = compilerFile(command->program);
    const QString identity = identityOf(file);
    if (identity == key_ || identity == listingKey_)
        return;
    const QString cachePath = cachePathFor(file);
    if (const std::optional<QString> listing = cachedListing(cachePath, identity)) {
        take(identity, *listing);
        return;
    }
    if (listing_)
        listing_->stop();
    CompilerRun* run = nullptr;
    if (const std::optional<QString> failure = startLaunchCommand(*command, &run)) {
        sayOnStandardError(
            QStringLiteral("cannot ask the compiler for its commands: %1").arg(*failure));
        return;
    }
    if (!run)
        return;
    listing_ = run;
    listingKey_ = identity;
    listingPath_ = cachePath;
    connect(run, &CompilerRun::finished, this, &CommandCatalog::listingEnded);
    listingTimeout_.start();
}

void CommandCatalog::listingEnded() {
    listingTimeout_.stop();
    CompilerRun* run = listing_;
    // Emptied on every outcome, so that a compiler whose listing failed is asked again at the next
    // useCompilerOf.
    const QString key = std::exchange(listingKey_, QString());
    if (!run)
        return;
    // Cleared before take emits changed, so that isListing is false by then.
    listing_ = nullptr;
    const QString listing = run->outputText();
    // A run that succeeds without one readable command counts as failed too, and nothing is kept.
    // A run ended by signal 9 is told as status 137, as shells do.
    if (!run->succeeded() || parseCommandListing(listing).isEmpty()) {
        sayOnStandardError(
            QStringLiteral("the compiler gave no command list (+k ended with status %1); "
                           "completion offers the program's own names alone.")
                .arg(run->endingSignal() ? 128 + run->endingSignal() : run->exitStatus()));
        return;
    }
    keepListing(listingPath_, key, listing);
    take(key, listing);
}

void CommandCatalog::take(const QString& key, const QString& listing) {
    key_ = key;
    commands_ = parseCommandListing(listing);
    // The index holds places in commands_; where two commands share a name, the later one is
    // found.
    byName_.clear();
    for (qsizetype i = 0; i < commands_.size(); ++i)
        byName_.insert(commands_.at(i).name.toLower(), i);
    emit changed();
}
