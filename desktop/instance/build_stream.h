#pragma once

#include "build_protocol.h"
#include "builds.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CompilerRun;
class QLocalSocket;
class SingleInstance;

// The answers to a build command, on its socket: whether the build started, then what the
// build reports (BuildReport) as it comes, with a sign of life while it runs, and its status.
// When the command goes away, the build goes on in the launcher, as after a key press.
// Deletes itself when done, and lets go of a command that does not read its answers.
class BuildStream : public QObject {
    Q_OBJECT

public:
    explicit BuildStream(QLocalSocket* socket);

    // The build started, or why it did not.
    void answer(const BuildResult& result);

private:
    void tellOutput(const QString& text);
    void tellLeftOut();
    void finish();

    QLocalSocket* socket_;
    QTimer alive_;
    QTimer cutOff_;
    qsizetype linesLeftOut_ = 0;
};

// How a build command's request becomes a build: through the launcher's one door (Builds).
using StartBuild = std::function<BuildResult(const BuildRequest& request)>;

// Answers the build commands that reach `instance` with builds that `startBuild` starts.
void answerBuildRequests(SingleInstance& instance, QObject* context, StartBuild startBuild);
