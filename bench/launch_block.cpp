// How long one launch keeps the GUI thread busy: the time spent inside the core's
// runBuildAction as a key press runs it (BuildStarter, prepared when the settings change)
// and, for comparison, inside a plain posix_spawn with the attributes the launcher gives its
// compiler (bench::LauncherSpawn), inside runBuildAction with its command worked out anew at
// each call, and inside QProcess::startDetached.
//   bench_launch_block STAND_IN COUNT
// Prints "<what> <median µs> <p99 µs>" for each. Between launches the event loop runs for
// 3 ms, as between key presses: the launcher reads the compiler's output and reaps it there.

#include "bench_common.h"
#include "build_actions.h"
#include "launcher_spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <cstdlib>
#include <unistd.h>

extern char** environ;

namespace {

void runEventLoopFor(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
}

template <typename Launch> std::vector<double> timeLaunches(int count, Launch launch) {
    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        const std::int64_t before = bench::monotonicNs();
        if (!launch())
            std::exit(1);
        micros.push_back(static_cast<double>(bench::monotonicNs() - before) / 1000.0);
        runEventLoopFor(3);
    }
    return micros;
}

void report(const char* what, const std::vector<double>& micros) {
    std::printf("%s %.1f %.1f\n", what, bench::quantile(micros, 0.5),
                bench::quantile(micros, 0.99));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_launch_block STAND_IN COUNT\n");
        return 2;
    }
    const QString standIn = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const Settings settings{standIn, standIn, standIn, QStringLiteral("/home/me/game.bb"), 1};
    const QString source = settings.srcPath;

    QByteArray program = argv[1];
    QByteArray argument = source.toLocal8Bit();
    char* plainArguments[] = {program.data(), argument.data(), nullptr};
    bench::LauncherSpawn spawn;
    int lastOutput = -1;
    // As the key handler holds it: prepared when the settings were read.
    BuildStarter builds;
    builds.prepare(settings);
    // Alternating, so that a busy moment of the machine falls on both alike.
    std::vector<double> inRunBuildAction;
    std::vector<double> inSpawn;
    for (int round = 0; round < 10; ++round) {
        const auto built = timeLaunches(count / 10, [&] {
            return !builds.runBuildAction(settings, BuildAction::Run).has_value();
        });
        inRunBuildAction.insert(inRunBuildAction.end(), built.begin(), built.end());
        const auto spawned = timeLaunches(count / 10, [&] {
            if (lastOutput >= 0)
                close(lastOutput);
            lastOutput = spawn.start(plainArguments, environ);
            return lastOutput >= 0;
        });
        inSpawn.insert(inSpawn.end(), spawned.begin(), spawned.end());
    }
    report("runBuildAction", inRunBuildAction);
    report("posix_spawn with the launcher's attributes", inSpawn);
    report("runBuildAction, worked out anew each time", timeLaunches(count, [&] {
               return !runBuildAction(settings, BuildAction::Run).has_value();
           }));
    report("QProcess::startDetached",
           timeLaunches(count, [&] { return QProcess::startDetached(standIn, {source}); }));
    return 0;
}
