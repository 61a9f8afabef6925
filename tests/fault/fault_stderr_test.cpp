// The launcher's standard error a pipe that nobody reads (full), or one whose reader has
// gone: a message must neither block the launcher nor kill it.
#include "hotkey_harness.h"
#include "launcher_fixture.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace launcher_fixture;
using hotkey_harness::KeyHolder;

namespace {

// A pipe for the launcher's standard error, blocking as pipes are handed on.
struct ErrorPipe {
    int read = -1;
    int write = -1;

    ErrorPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~ErrorPipe() {
        closeReadEnd();
        if (write >= 0)
            ::close(write);
    }
    ErrorPipe(const ErrorPipe&) = delete;
    ErrorPipe& operator=(const ErrorPipe&) = delete;

    void closeReadEnd() {
        if (read >= 0)
            ::close(read);
        read = -1;
    }

    // Fills the pipe to the brim; returns how much went in.
    qint64 fill() const {
        const int flags = ::fcntl(write, F_GETFL);
        ::fcntl(write, F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(4096, 'x');
        qint64 total = 0;
        ssize_t written;
        while ((written = ::write(write, block.constData(), block.size())) > 0)
            total += written;
        ::fcntl(write, F_SETFL, flags);
        return total;
    }
};

} // namespace

class FaultStderrTest : public QObject {
    Q_OBJECT

private slots:
    void messagesNeitherBlockNorKill_data();
    void messagesNeitherBlockNorKill();
};

void FaultStderrTest::messagesNeitherBlockNorKill_data() {
    QTest::addColumn<bool>("readerGone");
    QTest::newRow("full pipe nobody reads") << false;
    QTest::newRow("pipe whose reader has gone") << true;
}

void FaultStderrTest::messagesNeitherBlockNorKill() {
    QFETCH(bool, readerGone);

    // Another program holds F6: the launcher says so on standard error as it starts.
    KeyHolder holder(QStringLiteral("F6"));
    QVERIFY(holder.holds());

    Launcher launcher{Launcher::WithStandIn{}};
    const QByteArray settings = launcher.settingsFile();

    ErrorPipe pipe;
    QVERIFY(pipe.write >= 0);
    if (readerGone)
        pipe.closeReadEnd();
    else
        QVERIFY(pipe.fill() > 0);
    const int errorEnd = pipe.write;
    launcher.process().setChildProcessModifier([errorEnd] { ::dup2(errorEnd, STDERR_FILENO); });
    QVERIFY2(launcher.startAndWaitForWindow(), "the window did not appear");

    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F5")});
    QVERIFY(launcher.waitForCalls(1));
    QCOMPARE(launcher.calls().value(0), QStringList{QString::fromLatin1(Launcher::sourcePath)});

    launcher.process().terminate();
    QVERIFY2(launcher.waitForExit(), "SIGTERM did not end the launcher");
    QCOMPARE(launcher.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.process().exitCode(), 0);
    QCOMPARE(launcher.settingsFile(), settings);
}

QTEST_GUILESS_MAIN(FaultStderrTest)
#include "fault_stderr_test.moc"
