#include "process_start.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace {

// The compilers are Windows programs: where wine is installed it runs them.
QStringList hostCommandLine(const QString& program, const QStringList& arguments) {
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (!wine.isEmpty())
            return QStringList{wine, program} + arguments;
    }
    return QStringList{program} + arguments;
}

// Started compilers are never waited for; the kernel reaps them instead of leaving zombies.
void reapChildrenAutomatically() {
    static const bool done = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        action.sa_flags = SA_NOCLDWAIT;
        sigemptyset(&action.sa_mask);
        sigaction(SIGCHLD, &action, nullptr);
        return true;
    }();
    (void)done;
}

QString failure(const QString& program, int error) {
    return QStringLiteral("Cannot start \"%1\": %2.")
        .arg(QDir::toNativeSeparators(program), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

std::optional<QString> startDetached(const QString& program, const QStringList& arguments) {
    reapChildrenAutomatically();

    const QStringList commandLine = hostCommandLine(program, arguments);
    // Through wine, a missing compiler would start wine and fail out of sight.
    if (commandLine.first() != program && !QFileInfo::exists(program))
        return failure(program, ENOENT);
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(commandLine.size()));
    for (const QString& part : commandLine)
        encoded.push_back(QFile::encodeName(part));
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& part : encoded)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Exec resets caught signals by itself; only ignored ones would pass on to the compiler.
    // Resetting just those that a launcher or its parent commonly ignores spares the child
    // a system call for every other signal on the way to the key press's compiler.
    sigset_t ignorable;
    sigemptyset(&ignorable);
    for (const int signal : {SIGCHLD, SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN,
                             SIGTTOU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&ignorable, signal);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigdefault(&attributes, &ignorable);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // A session of its own: the compiler outlives the launcher and its terminal.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Only standard input, output and error go to the compiler.
    posix_spawn_file_actions_t fileActions;
    posix_spawn_file_actions_init(&fileActions);
    posix_spawn_file_actions_addclosefrom_np(&fileActions, 3);

    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &fileActions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fileActions);
    posix_spawnattr_destroy(&attributes);
    // A folder fails like a file without permission; say plainly what is wrong with the path.
    if (error == EACCES && QFileInfo(QString::fromLocal8Bit(argv[0])).isDir())
        return failure(QString::fromLocal8Bit(argv[0]), EISDIR);
    if (error != 0)
        return failure(QString::fromLocal8Bit(argv[0]), error);
    return std::nullopt;
}
