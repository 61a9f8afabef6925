// The running launcher's socket against clients that neither a second start nor a build
// command would be: one that writes on after its request, ones that never read their answers
// or read them late, and a request that comes after its "not after". The launcher holds none
// of them for long, takes no more of their writing than a request, and tells each what is so.
#include "launcher_fixture.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace launcher_fixture;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;

// A client of the socket made by hand, on a plain descriptor, so that the test sees what the
// system holds and when the launcher lets go.
class RawClient {
public:
    RawClient() = default;
    ~RawClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects, waiting while the launcher does not listen yet, and writes `request`.
    bool connectAndWrite(const QByteArray& request) {
        const QByteArray path = QFile::encodeName(instanceSocketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(),
                    std::min(std::size_t(path.size()), sizeof address.sun_path - 1));
        const bool connected = waitFor([&] {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        });
        return connected && ::send(fd_, request.constData(), std::size_t(request.size()),
                                   MSG_NOSIGNAL) == request.size();
    }

    // Writes on for as long as the launcher takes it, up to `most` bytes, and returns how much
    // it took. Once the launcher reads no more, the system's buffers fill and hold the writer:
    // nothing goes out for a few seconds, and the writing ends.
    qint64 writeWhileTaken(qint64 most) {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        const QByteArray chunk(64 * 1024, 'x');
        qint64 taken = 0;
        while (taken < most) {
            const ssize_t written =
                ::send(fd_, chunk.constData(), std::size_t(chunk.size()), MSG_NOSIGNAL);
            if (written > 0) {
                taken += written;
                continue;
            }
            if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                break; // the launcher has closed the connection
            pollfd wait{fd_, POLLOUT, 0};
            if (::poll(&wait, 1, 3000) <= 0)
                break;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return taken;
    }

    // The next line the launcher wrote, with its end; empty once it has closed (or after the
    // test's patience).
    QByteArray readLine() {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = buffer_.left(end + 1);
                buffer_.remove(0, end + 1);
                return line;
            }
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, patienceMs) <= 0)
                return {};
            char bytes[65536];
            const ssize_t count = ::read(fd_, bytes, sizeof bytes);
            if (count <= 0)
                return {};
            buffer_.append(bytes, count);
        }
    }

    // Whether the launcher has closed its end of the connection, what is unread left unread.
    bool waitUntilLetGo(int timeoutMs) {
        pollfd wait{fd_, POLLRDHUP, 0};
        return ::poll(&wait, 1, timeoutMs) > 0 && (wait.revents & (POLLRDHUP | POLLHUP)) != 0;
    }

private:
    int fd_ = -1;
    QByteArray buffer_;
};

// A build command's request, as it writes it.
QByteArray buildRequest(const QByteArray& action, qint64 notAfterMs) {
    return "build 1 " + action + " - " + QByteArray::number(notAfterMs) + '\n';
}

QByteArray buildRequest(const QByteArray& action) {
    return buildRequest(action, QDeadlineTimer(patienceMs).deadline());
}

QString refusal(const QByteArray& line) {
    if (!line.startsWith("refused ") || !line.endsWith('\n'))
        return QStringLiteral("not a refusal: ") + QString::fromLatin1(line);
    return QString::fromUtf8(QByteArray::fromBase64(line.mid(8).chopped(1)));
}

int runCommand(Launcher& launcher, const QStringList& arguments) {
    QProcess command;
    command.setWorkingDirectory(launcher.folder());
    command.start(QDir(launcher.folder()).filePath("zandrell"), arguments);
    if (!command.waitForFinished(patienceMs)) {
        command.kill();
        command.waitForFinished();
        return -1;
    }
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

} // namespace

class ProgramSocketTest : public QObject {
    Q_OBJECT

private slots:
    void writingPastTheRequestIsNotTaken_data();
    void writingPastTheRequestIsNotTaken();
    void clientsThatDoNotReadAreLetGo();
    void aCommandThatFallsFarBehindIsToldWhatWasLeftOut();
    void signsOfLifeComeWhileABuildRuns();
    void aLateRequestIsToldSo();
};

void ProgramSocketTest::writingPastTheRequestIsNotTaken_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("builds");
    QTest::newRow("a second start's") << QByteArray("show\n") << 1;
    // Its connection lasts while its build runs.
    QTest::newRow("a build command's") << buildRequest("check") << 2;
}

void ProgramSocketTest::writingPastTheRequestIsNotTaken() {
    QFETCH(QByteArray, request);
    QFETCH(int, builds);
    Launcher launcher(Launcher::WithStandIn{});
    launcher.compiler().hold();
    QVERIFY(launcher.startAndWaitForWindow());
    RawClient client;
    QVERIFY(client.connectAndWrite(request));
    // The request's longest line and the system's buffers; a launcher that reads on takes all.
    const qint64 taken = client.writeWhileTaken(64 * mebibyte);
    QVERIFY2(taken < 4 * mebibyte, qPrintable(QStringLiteral("taken: %1 bytes").arg(taken)));

    // It goes on answering.
    launcher.compiler().release();
    QCOMPARE(runCommand(launcher, {"--run"}), 0);
    QCOMPARE(launcher.compiler().callCount(), builds);
}

void ProgramSocketTest::clientsThatDoNotReadAreLetGo() {
    Launcher launcher(Launcher::WithStandIn{});
    QByteArray output;
    for (int line = 1; line <= 25000; ++line)
        output += QByteArray::number(line).rightJustified(6, '0') + " of a long output\n";
    launcher.compiler().setOutput(output);
    QVERIFY(launcher.startAndWaitForWindow());
    // A first build opens what builds keep open for later.
    QCOMPARE(runCommand(launcher, {"--check"}), 0);
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    const qsizetype descriptorsBefore = openDescriptorCount(launcher.pid());

    constexpr int silentClients = 8;
    RawClient silent[silentClients];
    for (RawClient& client : silent)
        QVERIFY(client.connectAndWrite(buildRequest("check")));
    RawClient lateReader;
    QVERIFY(lateReader.connectAndWrite(buildRequest("check")));
    QVERIFY(launcher.waitForCalls(2 + silentClients));
    QVERIFY(launcher.waitUntilNoCompilerRuns());

    // One reads once the build has ended, the others never.
    QList<QByteArray> lines;
    for (QByteArray line = lateReader.readLine(); !line.isEmpty(); line = lateReader.readLine())
        lines << line;
    for (RawClient& client : silent)
        QVERIFY(client.waitUntilLetGo(patienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptorCount(launcher.pid()) <= descriptorsBefore, patienceMs);

    // What came while it did not read was kept for it (a burst far below the bound), and
    // nothing comes after the status.
    QVERIFY(lines.size() > 3);
    QCOMPARE(lines.first(), QByteArray("started\n"));
    QCOMPARE(lines.last(), QByteArray("status 0\n"));
    QCOMPARE(launcher.process().state(), QProcess::Running);
}

// Past the bound of what the launcher holds for a command that does not read, the output is
// left out, and the command is told so before the status.
void ProgramSocketTest::aCommandThatFallsFarBehindIsToldWhatWasLeftOut() {
    Launcher launcher(Launcher::WithStandIn{});
    QByteArray output;
    for (int line = 1; line <= 1600000; ++line)
        output += QByteArray::number(line).rightJustified(7, '0') + " of a long output\n";
    launcher.compiler().setOutput(output);
    QVERIFY(launcher.startAndWaitForWindow());
    RawClient lateReader;
    QVERIFY(lateReader.connectAndWrite(buildRequest("check")));
    QVERIFY(launcher.waitForCalls(1));
    QVERIFY(launcher.waitUntilNoCompilerRuns());
    QList<QByteArray> lines;
    for (QByteArray line = lateReader.readLine(); !line.isEmpty(); line = lateReader.readLine())
        lines << line;
    QVERIFY(lines.size() > 3);
    QCOMPARE(lines.first(), QByteArray("started\n"));
    QCOMPARE(lines.last(), QByteArray("status 0\n"));
    const auto isNote = [](const QByteArray& line) {
        return line.startsWith("output ") &&
               QByteArray::fromBase64(line.mid(7)).contains("of the compiler's output left out");
    };
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), isNote));
}

void ProgramSocketTest::signsOfLifeComeWhileABuildRuns() {
    Launcher launcher(Launcher::WithStandIn{});
    launcher.compiler().hold();
    QVERIFY(launcher.startAndWaitForWindow());
    RawClient client;
    QVERIFY(client.connectAndWrite(buildRequest("run")));
    QCOMPARE(client.readLine(), QByteArray("started\n"));
    // One at the start, and more while the build runs.
    QCOMPARE(client.readLine(), QByteArray("alive 2000\n"));
    QCOMPARE(client.readLine(), QByteArray("alive 2000\n"));
    launcher.compiler().release();
    QByteArray line;
    do
        line = client.readLine();
    while (line == "alive 2000\n");
    QCOMPARE(line, QByteArray("status 0\n"));
}

void ProgramSocketTest::aLateRequestIsToldSo() {
    Launcher launcher(Launcher::WithStandIn{});
    QVERIFY(launcher.startAndWaitForWindow());
    RawClient client;
    // Its "not after" long past, as when the launcher takes it up late.
    QVERIFY(client.connectAndWrite(buildRequest("run", 1)));
    QCOMPARE(refusal(client.readLine()),
             QStringLiteral("Zandrell was too busy to take the build's request in time; nothing "
                            "was built. Build again."));
    QCOMPARE(runCommand(launcher, {"--run"}), 0);
    QCOMPARE(launcher.compiler().callCount(), 1);
}

QTEST_MAIN(ProgramSocketTest)
#include "program_socket_test.moc"
