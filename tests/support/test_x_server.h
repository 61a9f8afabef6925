#pragma once

// An X server of a test's own (Xvfb), for a test that needs several screens or ends the
// display under the launcher. Ready once it answers a client; ended with SIGTERM, which
// leaves no lock file or socket behind in /tmp.

#include "launcher_fixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class TestXServer {
public:
    TestXServer() = default;
    ~TestXServer() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished();
        }
    }
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    // Starts a server with one screen of each size ("640x480x24") on a free display number
    // and waits until it takes clients; failure() says why not.
    bool start(const QStringList& screenSizes) {
        QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1")};
        for (qsizetype screen = 0; screen < screenSizes.size(); ++screen)
            arguments << QStringLiteral("-screen") << QString::number(screen)
                      << screenSizes[screen];
        // -noreset: else the server resets when its last client leaves (the probe below),
        // and turns away the client that connects in that moment.
        arguments << QStringLiteral("-nolisten") << QStringLiteral("tcp")
                  << QStringLiteral("-noreset");
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start(QStringLiteral("Xvfb"), arguments);
        if (!server_.waitForStarted()) {
            failure_ = QStringLiteral("cannot start Xvfb: ") + server_.errorString();
            return false;
        }
        if (!launcher_fixture::waitFor([&] { return server_.canReadLine(); }, eventWaitMs)) {
            failure_ = QStringLiteral("Xvfb named no display");
            return false;
        }
        display_ = u':' + QString::fromLatin1(server_.readLine()).trimmed();
        // On a busy machine the server can name its display a moment before it takes clients.
        QString lastAnswer;
        const auto answers = [&] {
            QProcess info;
            info.setProcessChannelMode(QProcess::MergedChannels);
            info.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display_});
            const bool finished = info.waitForFinished(launcher_fixture::patienceMs);
            lastAnswer = QString::fromLocal8Bit(info.readAll()).section(u'\n', 0, 0);
            return finished && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
        };
        if (!launcher_fixture::waitFor(answers, launcher_fixture::patienceMs)) {
            failure_ = QStringLiteral("%1 does not answer: %2; the server %3")
                           .arg(display_, lastAnswer,
                                server_.state() == QProcess::Running ? QStringLiteral("runs")
                                                                     : QStringLiteral("has ended"));
            return false;
        }
        return true;
    }

    // ":N", the display without a screen number.
    const QString& display() const { return display_; }
    const QString& failure() const { return failure_; }
    // Ends the server as a session's end does: it drops its clients, with no close request.
    void end() { server_.terminate(); }

private:
    QProcess server_;
    QString display_;
    QString failure_;
};
