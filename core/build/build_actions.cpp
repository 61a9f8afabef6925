#include "build_actions.h"

#include "compiler_run.h"
#include "process_start.h"
#include "wine_keeper.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString* compilerPathOf(const Settings& settings, CompilerVariant variant) {
    switch (variant) {
    case CompilerVariant::Blitz2D:
        return &settings.b2dPath;
    case CompilerVariant::Blitz3D:
        return &settings.b3dPath;
    case CompilerVariant::BlitzPlus:
        return &settings.bplusPath;
    }
    return nullptr;
}

QString productName(CompilerVariant variant) {
    switch (variant) {
    case CompilerVariant::Blitz2D:
        return QStringLiteral("Blitz2D");
    case CompilerVariant::Blitz3D:
        return QStringLiteral("Blitz3D");
    case CompilerVariant::BlitzPlus:
        return QStringLiteral("BlitzPlus");
    }
    return {};
}

QStringList switchesFor(BuildAction action) {
    switch (action) {
    case BuildAction::Run:
        return {};
    case BuildAction::Debug:
        return {QStringLiteral("-d")};
    case BuildAction::Exe:
        return {QStringLiteral("-o"), QStringLiteral("c:\\bin.exe")};
    case BuildAction::Check:
        return {QStringLiteral("-c")};
    }
    return {};
}

// The folder part of a path in either form, without the separator; empty for a bare name.
QString folderPart(const QString& path) {
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (separator < 0)
        return {};
    // The root keeps its separator: "/" and "C:\".
    const bool isRoot = separator == 0 || (separator == 2 && path.at(1) == u':');
    return path.left(isRoot ? separator + 1 : separator);
}

// Every Blitz product keeps its compiler in "<product>/bin"; the compiler finds its linker
// and runtime through `blitzpath`, the product's folder.
QStringList blitzpathFor(const QString& program, const QStringList& names) {
    // Windows programs read the environment without regard to case.
    if (names.contains(QStringLiteral("blitzpath"), Qt::CaseInsensitive))
        return {};
    const QString product = folderPart(folderPart(program));
    if (product.isEmpty())
        return {};
    return {QStringLiteral("blitzpath=") + product};
}

// wine's own diagnostics would be mixed into the compiler's messages; a user who asks for
// them with WINEDEBUG gets them.
QStringList wineDebugFor(const QStringList& names) {
    if (names.contains(QStringLiteral("WINEDEBUG")))
        return {};
    return {QStringLiteral("WINEDEBUG=-all")};
}

// What the compiler gets on top of the launcher's environment.
QStringList compilerEnvironment(const QString& program) {
    const QStringList names = QProcessEnvironment::systemEnvironment().keys();
    return blitzpathFor(program, names) + wineDebugFor(names);
}

// A path written the Windows way on a system that does not read it: one for wine, whose
// drives the process start finds.
bool isWineSourcePath(const QString& path) {
    return isWindowsPath(path) && QDir::separator() != u'\\';
}

bool looksLikeSwitch(const QString& name) {
    return name.startsWith(u'-') || name.startsWith(u'+');
}

// The source as the compiler is to read it from its working folder, and that folder, one rule
// on every system: the compiler starts in the source's folder; a relative path is made
// relative to it, and a file name beginning with "-" or "+", which the compiler would take
// for a switch, is given as ".\name" (Windows) or "./name" (Unix) in it. Where there is no
// folder to go to, the compiler starts in the launcher's and says what is missing.
std::pair<QString, QString> sourceArgumentAndFolder(const QString& source) {
    if (source.isEmpty())
        return {source, QString()};
    if (isWineSourcePath(source)) {
        const bool absolute = source.size() > 2 && source.at(1) == u':';
        if (!absolute)
            return {looksLikeSwitch(source) ? QStringLiteral(".\\") + source : source, QString()};
        const qsizetype separator = std::max(source.lastIndexOf(u'/'), source.lastIndexOf(u'\\'));
        const QString name = source.mid(separator + 1);
        return {looksLikeSwitch(name) ? QStringLiteral(".\\") + name : source, folderPart(source)};
    }
    const QString here = QStringLiteral(".") + QDir::separator();
    const QFileInfo file(source);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return {looksLikeSwitch(source) ? here + source : source, QString()};
    if (looksLikeSwitch(file.fileName()))
        return {here + file.fileName(), folder};
    return {file.isAbsolute() ? source : file.fileName(), folder};
}

// Unquoted, a compiler path with a blank would make Windows try "C:\Program.exe" first.
QString quotedWhenBlank(const QString& path) {
    const bool hasBlank = path.contains(u' ') || path.contains(u'\t');
    if (!hasBlank || path.startsWith(u'"'))
        return path;
    return u'"' + path + u'"';
}

} // namespace

bool isWindowsPath(const QString& path) {
    const bool drive = path.size() >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 128 &&
                       path.at(1) == u':' && (path.at(2) == u'\\' || path.at(2) == u'/');
    return drive || (path.contains(u'\\') && !path.contains(u'/'));
}

QString compilerProgram(const QString& compilerLine) {
    QString path = compilerLine;
    const QString trimmed = compilerLine.trimmed();
    // How Windows users write a path with blanks.
    if (trimmed.size() >= 2 && trimmed.startsWith(u'"') && trimmed.endsWith(u'"'))
        path = trimmed.mid(1, trimmed.size() - 2);
    if (path.isEmpty() || isWindowsPath(path))
        return path;
    if (!path.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(path);
        return found.isEmpty() ? path : found;
    }
    // The compiler runs in the source's folder: a relative path must not move with it.
    return QFileInfo(path).absoluteFilePath();
}

std::optional<CompilerVariant> currentVariant(const Settings& settings) {
    switch (settings.selectedCompiler) {
    case 1:
    case 2:
    case 3:
        return static_cast<CompilerVariant>(settings.selectedCompiler);
    default:
        return std::nullopt;
    }
}

std::optional<QString> captionFor(int n) {
    if (n < 1 || n > 3)
        return std::nullopt;
    return QStringLiteral("Zandrell: ") + productName(static_cast<CompilerVariant>(n));
}

std::optional<QString> selectCompiler(Settings& settings, int n) {
    settings.selectedCompiler = static_cast<qint16>(n);
    return captionFor(n);
}

QString buildCommandLine(const Settings& settings, BuildAction action) {
    const std::optional<CompilerVariant> variant = currentVariant(settings);
    if (!variant)
        return {};
    QString line = quotedWhenBlank(*compilerPathOf(settings, *variant)) + u' ';
    for (const QString& part : switchesFor(action))
        line += part + u' ';
    return line + u'"' + sourceArgumentAndFolder(settings.srcPath).first + u'"';
}

std::optional<LaunchCommand> launchCommandFor(const Settings& settings, BuildAction action,
                                              QString* whyNot) {
    const std::optional<CompilerVariant> variant = currentVariant(settings);
    if (!variant) {
        if (whyNot)
            *whyNot = QStringLiteral(
                "No compiler is selected: choose Blitz2D, Blitz3D or BlitzPlus first.");
        return std::nullopt;
    }
    const QString& compilerLine = *compilerPathOf(settings, *variant);
    const QString refusal = [&]() -> QString {
        // Everything after a NUL would be cut off on the way to the system.
        if (compilerLine.contains(QChar(0)))
            return QStringLiteral("The %1 compiler path holds a NUL character, which no file "
                                  "name can hold.")
                .arg(productName(*variant));
        if (settings.srcPath.contains(QChar(0)))
            return QStringLiteral("The source path holds a NUL character, which no file name "
                                  "can hold.");
        if (compilerLine.trimmed().isEmpty())
            return QStringLiteral("The %1 compiler path is empty.").arg(productName(*variant));
        return {};
    }();
    if (!refusal.isEmpty()) {
        if (whyNot)
            *whyNot = refusal;
        return std::nullopt;
    }
    const QString program = compilerProgram(compilerLine);
    if (!program.contains(u'/') && !isWindowsPath(program)) {
        if (whyNot)
            *whyNot = QStringLiteral("The %1 compiler \"%2\" was not found on PATH.")
                          .arg(productName(*variant), program);
        return std::nullopt;
    }
    const auto [source, workingFolder] = sourceArgumentAndFolder(settings.srcPath);
    return LaunchCommand{program, switchesFor(action) << source, workingFolder,
                         compilerEnvironment(program), buildCommandLine(settings, action)};
}

std::optional<LaunchCommand> commandListCommandFor(const Settings& settings, QString* whyNot) {
    std::optional<LaunchCommand> command = launchCommandFor(settings, BuildAction::Check, whyNot);
    if (!command)
        return command;
    const QString listSwitch = QStringLiteral("+k");
    command->arguments = {listSwitch};
    command->commandLine =
        quotedWhenBlank(*compilerPathOf(settings, *currentVariant(settings))) + u' ' + listSwitch;
    return command;
}

namespace {

const QRegularExpression& compilerErrorLine() {
    static const QRegularExpression errorLine(
        // CR, LF and CR LF all end a line: a compiler under wine may end its lines either way.
        QStringLiteral(R"re((*ANYCRLF)^"([^"\r\n]*)":(\d+):(\d+):\d+:\d+:([^\r\n]*))re"),
        QRegularExpression::MultilineOption);
    return errorLine;
}

} // namespace

QList<OutputPiece> inEditorsErrorForm(const QString& output,
                                      const std::function<QString(const QString&)>& placeOf) {
    static const QRegularExpression placeLike(QStringLiteral(":\\d"));
    static const QRegularExpression lineEnd(QStringLiteral("\\G(\r\n|\r|\n)"));
    QList<OutputPiece> pieces;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = compilerErrorLine().globalMatch(output);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > done)
            pieces.append({output.sliced(done, match.capturedStart() - done), false});
        QString file = placeOf(match.captured(1));
        if (file.contains(placeLike))
            file = u'"' + file + u'"';
        done = match.capturedEnd();
        const QRegularExpressionMatch end = lineEnd.match(output, done);
        if (end.hasMatch())
            done = end.capturedEnd();
        pieces.append({QStringLiteral("%1:%2:%3: error: %4%5")
                           .arg(file, match.captured(2), match.captured(3), match.captured(4),
                                end.captured(1)),
                       true});
    }
    if (done < output.size())
        pieces.append({output.sliced(done), false});
    return pieces;
}

std::optional<CompilerError> firstCompilerError(const QString& output) {
    const QRegularExpressionMatch match = compilerErrorLine().match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return CompilerError{match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(),
                         match.captured(4)};
}

namespace {

// The commands of every action for `settings`: they differ only in the switches before the
// source.
std::optional<BuildCommands> buildCommandsFor(const Settings& settings, QString* whyNot) {
    const std::optional<LaunchCommand> run = launchCommandFor(settings, BuildAction::Run, whyNot);
    if (!run)
        return std::nullopt;
    BuildCommands commands;
    for (const BuildAction action :
         {BuildAction::Run, BuildAction::Debug, BuildAction::Exe, BuildAction::Check}) {
        LaunchCommand& command = commands[static_cast<std::size_t>(action)];
        command = *run;
        command.arguments = switchesFor(action) << run->arguments;
        command.commandLine = buildCommandLine(settings, action);
    }
    return commands;
}

} // namespace

namespace {

// Starts `action` of `commands`, worked out now: a start that fails has nothing older behind
// it to try again without.
std::optional<QString> startWorkedOutNow(const BuildCommands& commands, BuildAction action,
                                         CompilerRun** run) {
    QString whyNot;
    const std::unique_ptr<PreparedCompiler> compiler =
        prepareCompiler(commands, QString(), &whyNot);
    if (!compiler)
        return whyNot;
    return compiler->start(action, run);
}

} // namespace

std::optional<QString> runBuildAction(const Settings& settings, BuildAction action,
                                      CompilerRun** run) {
    if (run)
        *run = nullptr;
    QString whyNot;
    const std::optional<BuildCommands> commands = buildCommandsFor(settings, &whyNot);
    if (!commands)
        return whyNot;
    return startWorkedOutNow(*commands, action, run);
}

std::optional<QString> startLaunchCommand(const LaunchCommand& command, CompilerRun** run) {
    if (run)
        *run = nullptr;
    BuildCommands commands;
    commands.fill(command);
    return startWorkedOutNow(commands, BuildAction::Run, run);
}

BuildStarter::BuildStarter()
    : BuildStarter(WineKeeper::defaultRest) {}

BuildStarter::BuildStarter(std::chrono::milliseconds wineRest)
    : wine_(std::make_unique<WineKeeper>(wineRest)) {}

BuildStarter::~BuildStarter() {
    // A start made at once that was never followed is followed now, so that its output is
    // read; those who would hear of it are going too.
    holdStartsAtOnce();
    startedAtOnce_ = nullptr;
    followSpawnedAtOnce();
    // The wine kept for these starts goes first: it holds on to them.
    wine_.reset();
    closeSpareStartResources();
}

bool BuildStarter::keepsWine() const {
    return wine_->isKeeping();
}

void BuildStarter::noteStarted(BuildAction action, CompilerRun* run) {
    started_ = &(*commands_)[static_cast<std::size_t>(action)];
    const std::optional<QString> wine = compiler_->wine();
    if (!run) {
        wine_->keepFor(wine);
        return;
    }
    // At the build's end: the build never waits for it, wine has made its prefix by then, and
    // the rest counts from the last build that ran.
    QObject::connect(run, &CompilerRun::finished, wine_->context(),
                     [this, wine] { wine_->keepFor(wine); });
}

void BuildStarter::workOut(const Settings& settings) {
    preparedFor_ = settings;
    commands_ = buildCommandsFor(settings, &whyNot_);
    std::unique_ptr<PreparedCompiler> compiler;
    if (commands_) {
        const LaunchCommand& run = commands_->front();
        // The source's folder missing: each press looks whether it is there by now.
        const bool folderMissing = run.workingFolder.isEmpty() && !settings.srcPath.isEmpty() &&
                                   !isWineSourcePath(settings.srcPath);
        compiler = prepareCompiler(
            *commands_, folderMissing ? QFileInfo(settings.srcPath).absolutePath() : QString(),
            &whyNot_);
        if (!compiler)
            commands_.reset();
    }
    // The wine keeper follows the new starts before the old ones go.
    std::swap(compiler_, compiler);
    wine_->followSettings(compiler_.get());
}

bool BuildStarter::needsWorkingOut(const Settings& settings) const {
    // No compiler could run: looked at again, it may be there by now.
    return preparedFor_ != settings || !compiler_ || !compiler_->stillHolds();
}

void BuildStarter::prepareFor(const Settings& settings) {
    if (needsWorkingOut(settings))
        workOut(settings);
}

void BuildStarter::prepare(const Settings& settings) {
    const StartsAtOnceHeld held(*this);
    keySettings_ = settings;
    prepareFor(settings);
}

BuildStarter::StartsAtOnceHeld::StartsAtOnceHeld(BuildStarter& starter)
    : starter_(starter) {
    {
        const QMutexLocker lock(&starter_.atOnce_);
        starter_.armed_ = false;
    }
    starter_.followSpawnedAtOnce();
}

BuildStarter::StartsAtOnceHeld::~StartsAtOnceHeld() {
    starter_.armStartsAtOnce();
}

void BuildStarter::armStartsAtOnce() {
    const bool ready = keySettings_ && compiler_ && preparedFor_ == *keySettings_ &&
                       compiler_->readyToSpawnAtOnce();
    const QMutexLocker lock(&atOnce_);
    armed_ = ready && spawnedAtOnce_.empty();
}

void BuildStarter::holdStartsAtOnce() {
    const QMutexLocker lock(&atOnce_);
    armed_ = false;
    keySettings_.reset();
}

bool BuildStarter::startAtOnce(BuildAction action) {
    const QMutexLocker lock(&atOnce_);
    if (!armed_)
        return false;
    // One at a time: the spare pipe is this compiler's now, until the GUI thread follows it.
    armed_ = false;
    std::optional<SpawnedCompiler> spawned = compiler_->spawnAtOnce(action);
    if (!spawned)
        return false;
    spawnedAtOnce_.push_back(*spawned);
    return true;
}

void BuildStarter::followStartsMadeAtOnce() {
    if (followSpawnedAtOnce())
        armStartsAtOnce();
}

bool BuildStarter::followSpawnedAtOnce() {
    std::vector<SpawnedCompiler> spawned;
    {
        const QMutexLocker lock(&atOnce_);
        spawned.swap(spawnedAtOnce_);
    }
    for (const SpawnedCompiler& start : spawned) {
        CompilerRun* run = compiler_->follow(start);
        noteStarted(start.action, run);
        if (startedAtOnce_)
            startedAtOnce_(run, *started_, start.action);
    }
    return !spawned.empty();
}

std::optional<QString> BuildStarter::wine(const Settings& settings) {
    const StartsAtOnceHeld held(*this);
    prepareFor(settings);
    return compiler_ ? compiler_->wine() : std::nullopt;
}

std::optional<QString> BuildStarter::runBuildAction(const Settings& settings, BuildAction action,
                                                    CompilerRun** run) {
    const StartsAtOnceHeld held(*this);
    if (run)
        *run = nullptr;
    started_ = nullptr;
    prepareFor(settings);
    if (!compiler_)
        return whyNot_;
    std::optional<QString> failure = compiler_->start(action, run);
    if (failure) {
        // Something changed on disk that the look at the compiler's file does not see (the
        // source's folder gone, wine removed, another compiler of that name earlier on PATH):
        // once more, everything worked out anew.
        workOut(settings);
        if (!compiler_)
            return whyNot_;
        failure = compiler_->start(action, run);
        if (failure)
            return failure;
    }
    noteStarted(action, run ? *run : nullptr);
    return std::nullopt;
}
