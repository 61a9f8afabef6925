#include "build_command.h"

#include "build_protocol.h"
#include "build_report.h"
#include "builds.h"
#include "compiler_run.h"
#include "guarded_file.h"
#include "program_folder.h"
#include "runtime_font.h"
#include "settings.h"
#include "settings_location.h"
#include "single_instance.h"
#include "source_includes.h"
#include "standard_output.h"
#include "user_folders.h"
#include "wine_keeper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// A launcher that holds the lock answers at once; one still starting listens within seconds.
constexpr int answerTimeoutMs = 5000;
constexpr int exitNoBuild = 1;
// After the start, a launcher that has said nothing for this many of its own intervals between
// signs of life is taken for stopped or hung.
constexpr int missedSignsOfLife = 10;

// The command's stderr, waited on as its stdout is: the error lines are what an editor runs
// it for, and are never dropped for want of room (the program's stderr stream drops what
// does not fit at once, so that a message never holds up the launcher).
void writeError(const QByteArray& bytes) {
    static QFile error;
    if (!error.isOpen() && !error.open(2, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
        return;
    }
    error.write(bytes);
}

void tell(const QString& text) {
    writeError(QStringLiteral("zandrell: %1\n").arg(text).toLocal8Bit());
}

// The compiler's output on stdout; its error lines on stderr, where compilers of C write
// theirs and some editors (Kate) look for them alone. Each write goes out at once, so that
// in one terminal both streams keep their order.
void print(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString& line) {
    writeError(line.toLocal8Bit());
}

// The FILE of the command line as an absolute path in the system's own separators (as
// bcc.cfg holds the source, and as a Windows compiler expects it), or nothing and the reason
// told.
std::optional<QString> sourceFile(const QString& typed) {
    const QFileInfo file(QDir::current(), typed);
    const QString path = QDir::cleanPath(file.absoluteFilePath());
    const QString native = QDir::toNativeSeparators(path);
    if (!file.exists())
        tell(QStringLiteral("%1: there is no such file; nothing was built.").arg(native));
    else if (file.isDir())
        tell(QStringLiteral("%1: it is a folder, not a source file; nothing was built.")
                 .arg(native));
    else if (!file.isFile())
        tell(QStringLiteral("%1: it is not a regular file; nothing was built.").arg(native));
    else if (!file.isReadable())
        tell(QStringLiteral("%1: it may not be read; nothing was built.").arg(native));
    else
        return native;
    return std::nullopt;
}

// Whether `file` is one of the files that the settings' source includes (as check on save
// follows them): such a part alone is not a program, and checked alone gives false errors.
bool isIncludedBy(const QString& source, const QString& file) {
    const QFileInfo wanted(file);
    // The source itself: its includes need not be read.
    if (QFileInfo(source) == wanted)
        return false;
    const QStringList files = filesOfSource(source);
    for (qsizetype i = 1; i < files.size(); ++i) {
        if (QFileInfo(files.at(i)) == wanted)
            return true;
    }
    return false;
}

// A Run or Debug through wine whose prefix lacks the runtime's font: said before the start, as
// the program will wait on the runtime's error box with nothing on the terminal.
void tellOfMissingRuntimeFont(bool throughWine) {
    const std::optional<RuntimeFont> font = runtimeFontFor(throughWine);
    if (!font || QFileInfo::exists(font->place))
        return;
    const QString copy = runtimeFontCopyCommand(*font);
    tell(missingRuntimeFontText(*font) +
         QStringLiteral(" The build goes on: a Blitz3D program then waits on the runtime's error "
                        "box until the box is closed. ") +
         (QFileInfo::exists(font->copy)
              ? QStringLiteral("To copy the font: %1").arg(copy)
              : QStringLiteral("wine's own copy is not there either: install wine's fonts (the "
                               "Debian package fonts-wine), then: %1")
                    .arg(copy)));
}

} // namespace

// The settings, read by the launcher's own rules, never written; nothing, and `error` says
// why (with how to make a missing file).
std::optional<Settings> readBuildSettings(QString* error) {
    const std::optional<ProgramPlace> place = findProgramPlace(error);
    if (!place)
        return std::nullopt;
    const bool installed = isInstalledCopy(place->folder);
    const QString folder =
        installed ? QDir(userConfigFolder()).filePath(QStringLiteral("zandrell")) : place->folder;
    GuardedFile file(settingsPathIn(folder));
    std::optional<LoadedSettings> loaded = readSettingsFile(file, error);
    if (!loaded) {
        // An installed copy's first start lays an empty file; a portable copy's needs one.
        if (!QFileInfo::exists(file.path()))
            *error += (installed ? QStringLiteral(" Start Zandrell once (zandrell, with a "
                                                  "display) to make it, and choose the compiler "
                                                  "and the source in its window; or write it")
                                 : QStringLiteral(" Write it beside the program")) +
                      QStringLiteral(": five lines, the paths of the Blitz2D, Blitz3D and "
                                     "BlitzPlus compilers (any may be empty), the source, and 1, "
                                     "2 or 3 for the compiler to use.");
        return std::nullopt;
    }
    return loaded->settings;
}

BuildCommand::BuildCommand(QObject* parent)
    : QObject(parent) {
    answerTimeout_.setSingleShot(true);
    connect(&answerTimeout_, &QTimer::timeout, this, [this] {
        if (!started_) {
            finish(exitNoBuild, QStringLiteral("the running launcher does not answer; nothing "
                                               "was built."));
            return;
        }
        finish(exitNoBuild,
               QStringLiteral("the running launcher has shown no sign of life for %1 s while the "
                              "build ran: it may be stopped or hung. The build's end is not known.")
                   .arg(answerTimeout_.interval() / 1000));
    });
}

BuildCommand::~BuildCommand() {
    // A build of this command's own ends with it; the launcher's goes on, as after a key press.
    if (run_)
        run_->stop();
}

void BuildCommand::start(const build_protocol::Request& request) {
    if (startForwarded(request))
        return;
    QString why;
    std::optional<Settings> settings = readBuildSettings(&why);
    if (!settings) {
        finishLater(exitNoBuild, why);
        return;
    }
    if (!builds_) {
        ownBuilds_ = std::make_unique<Builds>(Builds::keepNoWine);
        builds_ = ownBuilds_.get();
    }
    // Only a program that runs waits on the runtime's box; from the starts the build uses.
    if (request.action == BuildAction::Run || request.action == BuildAction::Debug)
        tellOfMissingRuntimeFont(
            builds_->wine(*settings, {request.action, request.file}).has_value());
    const BuildResult result = builds_->start(*settings, {request.action, request.file});
    if (!result.started()) {
        finishLater(exitNoBuild, *result.failure);
        return;
    }
    run_ = result.run;
    auto* report = new BuildReport(result.run, result.workingFolder, this);
    connect(report, &BuildReport::textArrived, this, &BuildCommand::textArrived);
    connect(report, &BuildReport::errorArrived, this, &BuildCommand::errorArrived);
    connect(report, &BuildReport::ended, this, [this](int status) { finish(status, {}); });
}

void BuildCommand::finish(int status, const QString& failure) {
    if (std::exchange(finished_, true))
        return;
    answerTimeout_.stop();
    if (socket_)
        socket_->disconnect(this);
    emit ended(status, failure);
}

void BuildCommand::finishLater(int status, const QString& failure) {
    // Whoever started the command hears of its end once start() has returned.
    QMetaObject::invokeMethod(
        this, [this, status, failure] { finish(status, failure); }, Qt::QueuedConnection);
}

// Hands the build to the launcher of this session where one runs.
bool BuildCommand::startForwarded(const build_protocol::Request& request) {
    for (const QString& name : instance_platform::instanceNamesFromEnvironment()) {
        QString error;
        // Free: no launcher runs under this name (the lock goes again at once).
        if (instance_platform::tryLock(name, &error) || !error.isEmpty())
            continue;
        socket_ = new QLocalSocket(this);
        QDeadlineTimer deadline(answerTimeoutMs * 2);
        const QString serverName = instance_platform::serverName(name);
        for (;;) {
            QString why;
            const instance_platform::Reached reached =
                instance_platform::connectToLauncher(*socket_, serverName, answerTimeoutMs, &why);
            if (reached == instance_platform::Reached::Launcher)
                break;
            if (reached == instance_platform::Reached::NotTheLauncher) {
                finishLater(exitNoBuild,
                            QStringLiteral("the pipe %1 is not the running launcher's: %2; "
                                           "nothing was built.")
                                .arg(serverName, why));
                return true;
            }
            if (deadline.hasExpired()) {
                finishLater(exitNoBuild, QStringLiteral("Zandrell runs in this session but does "
                                                        "not answer; nothing was built."));
                return true;
            }
            // Still starting: it listens once its window is up.
            QThread::msleep(50);
        }
        // The launcher must have started the build before the command stops waiting for it.
        build_protocol::Request timed = request;
        timed.notAfterMs = QDeadlineTimer(answerTimeoutMs - 500).deadline();
        socket_->write(build_protocol::request(timed));
        if (!socket_->waitForBytesWritten(answerTimeoutMs)) {
            finishLater(exitNoBuild,
                        QStringLiteral("the running launcher does not answer; nothing was built."));
            return true;
        }
        // Before the start the launcher answers at once; after it, the build takes as long as
        // it takes.
        answerTimeout_.start(answerTimeoutMs);
        connect(socket_, &QLocalSocket::readyRead, this, &BuildCommand::readAnswers);
        connect(socket_, &QLocalSocket::disconnected, this, &BuildCommand::readAnswers);
        QMetaObject::invokeMethod(this, &BuildCommand::readAnswers, Qt::QueuedConnection);
        return true;
    }
    return false;
}

// Reads the launcher's answers until the build's status; passes its output on as it comes.
void BuildCommand::readAnswers() {
    // After the start any word from the launcher is a sign of life; one that sends no signs
    // of life at all (an older launcher) is waited for without end.
    if (started_ && answerTimeout_.isActive())
        answerTimeout_.start();
    while (!finished_ && socket_->canReadLine()) {
        const build_protocol::Answer answer = build_protocol::parseAnswer(socket_->readLine());
        switch (answer.kind) {
        case build_protocol::Answer::Kind::Started:
            started_ = true;
            answerTimeout_.stop();
            break;
        case build_protocol::Answer::Kind::Alive:
            if (started_)
                answerTimeout_.start(std::clamp(answer.aliveIntervalMs, 1000, 60000) *
                                     missedSignsOfLife);
            break;
        case build_protocol::Answer::Kind::Refused:
            finish(exitNoBuild, answer.text);
            return;
        case build_protocol::Answer::Kind::Output:
            emit textArrived(answer.text);
            break;
        case build_protocol::Answer::Kind::Error:
            emit errorArrived(answer.text);
            break;
        case build_protocol::Answer::Kind::Status:
            finish(answer.status, {});
            return;
        case build_protocol::Answer::Kind::Unknown:
            break;
        }
    }
    if (!finished_ && socket_->state() != QLocalSocket::ConnectedState && !socket_->canReadLine())
        finish(exitNoBuild, started_ ? QStringLiteral("the launcher let go of this command before "
                                                      "the build's end was told: it ended, or "
                                                      "this command did not read its output in "
                                                      "time.")
                                     : QStringLiteral("the running launcher does not answer; "
                                                      "nothing was built."));
}

int runBuildCommand(const CommandLine& command, int argc, char* argv[]) {
    // No display and no windowing: a terminal, ssh or a compositor's key binding run this.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zandrell"));
    // The compiler's output goes on as it came, its line ends included.
    writeOutputUnchanged();
    build_protocol::Request request{command.build, {}};
    std::optional<Settings> settings;
    if (!command.file.isEmpty()) {
        const std::optional<QString> file = sourceFile(command.file);
        if (!file)
            return exitNoBuild;
        request.file = *file;
        // An editor names the file it shows: for a part of the program, the program is built.
        QString error;
        settings = readBuildSettings(&error);
        if (settings && isIncludedBy(settings->srcPath, *file)) {
            tell(QStringLiteral("%1 is included by the settings' source, %2: building that.")
                     .arg(*file, QDir::toNativeSeparators(settings->srcPath)));
            request.file.clear();
        }
    }
    BuildCommand build;
    QObject::connect(&build, &BuildCommand::textArrived, &print);
    QObject::connect(&build, &BuildCommand::errorArrived, &printError);
    QObject::connect(&build, &BuildCommand::ended, qApp, [](int status, const QString& failure) {
        if (!failure.isEmpty())
            tell(failure);
        QCoreApplication::exit(status);
    });
    build.start(request);
    return QCoreApplication::exec();
}
