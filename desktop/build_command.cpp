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

enum class Forwarded { NoLauncher, Done };

// Reads the launcher's answers until the build's status; prints its output as it comes.
int followForwardedBuild(QLocalSocket& socket) {
    QByteArray line;
    bool started = false;
    for (;;) {
        while (!socket.canReadLine()) {
            // Before the start the launcher answers at once; after it, the build takes as long
            // as it takes.
            if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) {
                tell(started ? QStringLiteral("the launcher ended before the build did.")
                             : QStringLiteral("the running launcher does not answer; nothing "
                                              "was built."));
                return exitNoBuild;
            }
            if (!socket.waitForReadyRead(started ? -1 : answerTimeoutMs) && !started &&
                !socket.canReadLine()) {
                tell(QStringLiteral("the running launcher does not answer; nothing was built."));
                return exitNoBuild;
            }
        }
        line = socket.readLine();
        const build_protocol::Answer answer = build_protocol::parseAnswer(line);
        switch (answer.kind) {
        case build_protocol::Answer::Kind::Started:
            started = true;
            break;
        case build_protocol::Answer::Kind::Refused:
            tell(answer.text);
            return exitNoBuild;
        case build_protocol::Answer::Kind::Output:
            print(answer.text);
            break;
        case build_protocol::Answer::Kind::Status:
            return answer.status;
        case build_protocol::Answer::Kind::Unknown:
            break;
        }
    }
}

// Hands the build to the launcher of this session where one runs.
std::optional<int> forwardToLauncher(const build_protocol::Request& request) {
    for (const QString& name : instance_platform::instanceNamesFromEnvironment()) {
        QString error;
        // Free: no launcher runs under this name (the lock goes again at once).
        if (instance_platform::tryLock(name, &error) || !error.isEmpty())
            continue;
        QLocalSocket socket;
        QDeadlineTimer deadline(answerTimeoutMs * 2);
        const QString serverName = instance_platform::serverName(name);
        for (;;) {
            QString why;
            const instance_platform::Reached reached =
                instance_platform::connectToLauncher(socket, serverName, answerTimeoutMs, &why);
            if (reached == instance_platform::Reached::Launcher)
                break;
            if (reached == instance_platform::Reached::NotTheLauncher) {
                tell(QStringLiteral("the pipe %1 is not the running launcher's: %2; nothing was "
                                    "built.")
                         .arg(serverName, why));
                return exitNoBuild;
            }
            if (deadline.hasExpired()) {
                tell(QStringLiteral("Zandrell runs in this session but does not answer; "
                                    "nothing was built."));
                return exitNoBuild;
            }
            // Still starting: it listens once its window is up.
            QThread::msleep(50);
        }
        // The launcher must have started the build before the command stops waiting for it.
        build_protocol::Request timed = request;
        timed.notAfterMs = QDeadlineTimer(answerTimeoutMs - 500).deadline();
        socket.write(build_protocol::request(timed));
        if (!socket.waitForBytesWritten(answerTimeoutMs)) {
            tell(QStringLiteral("the running launcher does not answer; nothing was built."));
            return exitNoBuild;
        }
        return followForwardedBuild(socket);
    }
    return std::nullopt;
}

// Without a launcher: the settings read by the launcher's own rules, never written.
std::optional<Settings> readSettings() {
    QString error;
    const std::optional<ProgramPlace> place = findProgramPlace(&error);
    if (!place) {
        tell(error);
        return std::nullopt;
    }
    const QString folder = isInstalledCopy(place->folder)
                               ? QDir(userConfigFolder()).filePath(QStringLiteral("zandrell"))
                               : place->folder;
    SettingsFile file(settingsPathIn(folder));
    std::optional<LoadedSettings> loaded = readSettingsFile(file, &error);
    if (!loaded) {
        tell(error);
        return std::nullopt;
    }
    return loaded->settings;
}

int buildAlone(const build_protocol::Request& request) {
    std::optional<Settings> settings = readSettings();
    if (!settings)
        return exitNoBuild;
    if (!request.file.isEmpty())
        settings->srcPath = request.file;
    CompilerRun* run = nullptr;
    if (const std::optional<QString> failure = runBuildAction(*settings, request.action, &run)) {
        tell(*failure);
        return exitNoBuild;
    }
    const QString folder = QFileInfo(settings->srcPath).absolutePath();
    BuildReport report(run, folder);
    QObject::connect(&report, &BuildReport::textArrived, &print);
    QObject::connect(&report, &BuildReport::ended, qApp, &QCoreApplication::exit);
    return QCoreApplication::exec();
}

} // namespace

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
    if (const std::optional<int> status = forwardToLauncher(request))
        return *status;
    return buildAlone(request);
}
