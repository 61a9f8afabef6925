// Saves the fault tests' settings the way the launcher does, for a test to interfere with:
//   settings_writer loop CFG [--as-user NAME]
//       saves the first and the second settings in turn until killed; writes one byte to
//       standard output once the first save is done
//   settings_writer save CFG [--file-size-limit BYTES] [--as-user NAME]
//       saves the second settings once, under a file size limit and/or as another user;
//       exit status 0 when saved, 1 when the save reported a failure (printed on stderr)
// The writer leaves SIGXFSZ as it finds it: the save itself must keep the process alive.

#include "fault_settings.h"
#include "settings.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: settings_writer loop|save CFG [--file-size-limit BYTES] "
                         "[--as-user NAME]\n");
    return 2;
}

bool becomeUser(const char* name) {
    const passwd* user = getpwnam(name);
    if (!user) {
        std::fprintf(stderr, "settings_writer: no user %s\n", name);
        return false;
    }
    return setgroups(0, nullptr) == 0 && setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0;
}

bool limitFileSize(long long bytes) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

[[noreturn]] void saveForever(const QString& cfg) {
    const Settings both[] = {fault::firstSettings(), fault::secondSettings()};
    QString error;
    for (unsigned long round = 0;; ++round) {
        if (!saveSettings(cfg, both[round % 2], &error)) {
            std::fprintf(stderr, "settings_writer: %s\n", qPrintable(error));
            std::exit(1);
        }
        if (round == 0 && write(STDOUT_FILENO, "S", 1) != 1)
            std::exit(1);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3)
        return usage();
    const QString cfg = QString::fromLocal8Bit(argv[2]);
    const bool loop = std::strcmp(argv[1], "loop") == 0;
    if (!loop && std::strcmp(argv[1], "save") != 0)
        return usage();

    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--file-size-limit") == 0) {
            if (!limitFileSize(std::atoll(argv[i + 1])))
                return 2;
        } else if (std::strcmp(argv[i], "--as-user") == 0) {
            if (!becomeUser(argv[i + 1]))
                return 2;
        } else {
            return usage();
        }
    }
    if (loop)
        saveForever(cfg);
    QString error;
    if (saveSettings(cfg, fault::secondSettings(), &error))
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
}
