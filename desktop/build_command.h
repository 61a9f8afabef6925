#pragma once

#include "build_protocol.h"
#include "command_line.h"
#include "settings.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class BuildStarter;
class CompilerRun;
class QLocalSocket;

// zandrell --run, --debug, --exe and --check: the build, by the running launcher of this
// user and session when there is one (its output window, its error link), else by this
// command alone, with no window and no display. Prints the compiler's output, its errors in
// the form editors read, and returns the compiler's status (128 and the signal's number when
// a signal ended it); 1 when no build could be made, with the reason on stderr.
int runBuildCommand(const CommandLine& command, int argc, char* argv[]);

// The settings as a build command reads them: by the launcher's own rules, never written.
// Nothing, and `why`, when there are none to read.
std::optional<Settings> readBuildSettings(QString* why);

// One build as the build commands make it, on the event loop: forwarded to the running
// launcher, else alone. Deleting it lets the build go: one of its own is ended at once, the
// launcher's goes on as after a key press.
class BuildCommand : public QObject {
    Q_OBJECT

public:
    explicit BuildCommand(QObject* parent = nullptr);
    ~BuildCommand() override;

    // A build of its own starts through `starter` (which keeps a compiler's wine up from one
    // build to the next) where one is given; by itself otherwise.
    void setStarter(BuildStarter* starter) { starter_ = starter; }

    // `request.file` is absolute, or empty for the settings' own source.
    void start(const build_protocol::Request& request);

signals:
    // The compiler's output as it comes, its errors in the editors' form.
    void textArrived(const QString& text);
    // The build's status; or none was made (status 1), and `failure` says why.
    void ended(int status, const QString& failure);

private:
    bool startForwarded(const build_protocol::Request& request);
    void readAnswers();
    void finish(int status, const QString& failure);
    void finishLater(int status, const QString& failure);

    BuildStarter* starter_ = nullptr;
    QPointer<CompilerRun> run_;
    QLocalSocket* socket_ = nullptr;
    QTimer answerTimeout_;
    bool started_ = false;
    bool finished_ = false;
};
