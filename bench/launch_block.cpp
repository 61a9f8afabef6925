// How long one launch keeps the GUI thread busy: the time spent inside the core's
// runBuildAction (posix_spawn) and, for comparison, inside QProcess::startDetached.
//   bench_launch_block STAND_IN COUNT
// Prints "<what> <median µs> <p99 µs>" for both, and for a plain posix_spawn without
// attributes, the least a start can cost.

#include "bench_common.h"
#include "build_actions.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <spawn.h>

extern char** environ;

namespace {

template <typename Launch> std::vector<double> timeLaunches(int count, Launch launch) {
    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        const std::int64_t before = bench::monotonicNs();
        if (!launch())
            std::exit(1);
        micros.push_back(static_cast<double>(bench::monotonicNs() - before) / 1000.0);
        bench::sleepMs(3); // let the child run, as between key presses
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

    report("runBuildAction", timeLaunches(count, [&] {
               return !runBuildAction(settings, BuildAction::Run).has_value();
           }));
    report("QProcess::startDetached",
           timeLaunches(count, [&] { return QProcess::startDetached(standIn, {source}); }));
    QByteArray program = argv[1];
    QByteArray argument = source.toLocal8Bit();
    char* plainArguments[] = {program.data(), argument.data(), nullptr};
    report("plain posix_spawn", timeLaunches(count, [&] {
               pid_t pid;
               return posix_spawn(&pid, plainArguments[0], nullptr, nullptr, plainArguments,
                                  environ) == 0;
           }));
    return 0;
}
