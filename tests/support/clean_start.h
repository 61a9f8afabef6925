#pragma once

// A program of the user's (a compiler, an editor) must start clean: no signal blocked or
// ignored that the launcher or its parents had, none of the launcher's descriptors, a session
// of its own. `CleanStartProbe` is a shell script that reports how it was started, and
// `launcherState` puts the launcher in the state that must not reach it.

#include "test_files.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <functional>
#include <unistd.h>

class CleanStartProbe {
public:
    // Installs the probe as `script`; it writes its report to `report`.
    CleanStartProbe(const QString& script, const QString& report)
        : script_(script)
        , report_(report) {
        writeFile(script, "#!/bin/sh\n"
                          // The shell reads its own status with builtins: a command it forked
                          // would see it in the middle of the fork, with every signal blocked.
                          "{ while read -r line; do case $line in Sig[BI][lg]*) echo \"$line\";; "
                          "esac; done < /proc/$$/status\n"
                          "  echo \"session $(cut -d' ' -f6 /proc/$$/stat) pid $$\"\n"
                          "  ls /proc/$$/fd | tr '\\n' ' '; echo; } > '" +
                              QFile::encodeName(report) + ".tmp'\nmv '" +
                              QFile::encodeName(report) + ".tmp' '" + QFile::encodeName(report) +
                              "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    const QString& path() const { return script_; }

    // Runs `start` with signals ignored and blocked and descriptor 57 open without
    // close-on-exec, as the launcher's parents may leave them; then puts them back.
    static void startFromAnUncleanLauncher(const std::function<void()>& start) {
        const int ignoredByParents[] = {SIGPIPE,  SIGHUP, SIGURG, SIGVTALRM, SIGPROF,
                                        SIGWINCH, SIGIO,  SIGPWR, SIGXFSZ};
        for (const int signal : ignoredByParents)
            std::signal(signal, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        const int inherited = ::dup2(STDERR_FILENO, 57);
        start();
        ::close(inherited);
        sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
        for (const int signal : ignoredByParents)
            std::signal(signal, SIG_DFL);
    }

    // Waits for the report and checks it.
    void verifyStartedClean() const {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report_), eventWaitMs);
        const QStringList lines = QString::fromLatin1(readFile(report_)).split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("SigBlk:\t0000000000000000"));
        // glibc's posix_spawn leaves its own two internal signals (32 and 33) ignored in the
        // child; every other signal must be at its default.
        QVERIFY(lines.value(1).startsWith(QLatin1String("SigIgn:\t")));
        const quint64 glibcInternal = (quint64{1} << 31) | (quint64{1} << 32);
        QCOMPARE(lines.value(1).mid(8).toULongLong(nullptr, 16) & ~glibcInternal, quint64{0});
        const QStringList session = lines.value(2).split(u' ');
        QCOMPARE(session.value(1), session.value(3)); // the leader of a session of its own
        QVERIFY2(!lines.value(3).split(u' ').contains("57"), qPrintable(lines.value(3)));
    }

private:
    QString script_;
    QString report_;
};
