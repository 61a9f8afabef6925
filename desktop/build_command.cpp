#include "build_command.h"

#include "build_protocol.h"
#include "build_report.h"
#include "compiler_run.h"
#include "program_folder.h"
#include "settings.h"
#include "settings_file.h"
#include "settings_location.h"
#include "single_instance.h"
#include "standard_output.h"
#include "user_folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// A launcher that holds the lock answers at once; one still starting listens within seconds.
constexpr int answerTimeoutMs = 5000;
constexpr int exitNoBuild = 1;

void tell(const QString& text) {
    std::fprintf(stderr, "zandrell: %s\n", qPrintable(text));
}

void print(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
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

} // namespace

// Without a launcher: the settings read by the launcher's own rules, never written.
std::optional<Settings> readBuildSettings(QString* why) {
    const std::optional<ProgramPlace> place = findProgramPlace(why);
    if (!place)
        return std::nullopt;
    const QString folder = isInstalledCopy(place->folder)
                               ? QDir(userConfigFolder()).filePath(QStringLiteral("zandrell"))
                               : place->folder;
    SettingsFile file(settingsPathIn(folder));
    std::optional<LoadedSettings> loaded = readSettingsFile(file, why);
    if (!loaded)
        return std::nullopt;
    return loaded->settings;
}

BuildCommand::BuildCommand(QObject* parent)
    : QObject(parent) {
    answerTimeout_.setSingleShot(true);
    connect(&answerTimeout_, &QTimer::timeout, this, [this] {
        finish(exitNoBuild, QStringLiteral("the running launcher does not answer; nothing was "
                                           "built."));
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
    if (!request.file.isEmpty())
        settings->srcPath = request.file;
    CompilerRun* run = nullptr;
    const std::optional<QString> failure =
        starter_ ? starter_->runBuildAction(*settings, request.action, &run)
                 : runBuildAction(*settings, request.action, &run);
    if (failure) {
        finishLater(exitNoBuild, *failure);
        return;
    }
    run_ = run;
    const QString folder = QFileInfo(settings->srcPath).absolutePath();
    auto* report = new BuildReport(run, folder, this);
    connect(report, &BuildReport::textArrived, this, &BuildCommand::textArrived);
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
        for (;;) {
            socket_->connectToServer(instance_platform::serverName(name));
            if (socket_->waitForConnected(answerTimeoutMs))
                break;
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
    while (!finished_ && socket_->canReadLine()) {
        const build_protocol::Answer answer = build_protocol::parseAnswer(socket_->readLine());
        switch (answer.kind) {
        case build_protocol::Answer::Kind::Started:
            started_ = true;
            answerTimeout_.stop();
            break;
        case build_protocol::Answer::Kind::Refused:
            finish(exitNoBuild, answer.text);
            return;
        case build_protocol::Answer::Kind::Output:
            emit textArrived(answer.text);
            break;
        case build_protocol::Answer::Kind::Status:
            finish(answer.status, {});
            return;
        case build_protocol::Answer::Kind::Unknown:
            break;
        }
    }
    if (!finished_ && socket_->state() != QLocalSocket::ConnectedState && !socket_->canReadLine())
        finish(exitNoBuild, started_ ? QStringLiteral("the launcher ended before the build did.")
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
    if (!command.file.isEmpty()) {
        const std::optional<QString> file = sourceFile(command.file);
        if (!file)
            return exitNoBuild;
        request.file = *file;
    }
    BuildCommand build;
    QObject::connect(&build, &BuildCommand::textArrived, &print);
    QObject::connect(&build, &BuildCommand::ended, qApp, [](int status, const QString& failure) {
        if (!failure.isEmpty())
            tell(failure);
        QCoreApplication::exit(status);
    });
    build.start(request);
    return QCoreApplication::exec();
}
