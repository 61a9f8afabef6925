#pragma once

#include "build_protocol.h"
#include "command_line.h"
#include "settings.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class Builds;
class CompilerRun;
class QLocalSocket;

// zandrell --run, --debug, --exe and --check: the build, by the running launcher of this
// user and session when there is one (its output window, its error link), else by this
// command alone, with no window and no display. Prints all of the compiler's output on
// stdout and its errors, in the form editors read, on stderr, and returns the compiler's
// status (128 and the signal's number when a signal ended it); 1 when no build could be
// made, with the reason on stderr. A FILE that the settings' source includes builds that
// source.
int runBuildCommand(const CommandLine& command, int argc, char* argv[]);

// The settings as a build command reads them: by the launcher's own rules, never written.
// Nothing, and `why` (with how to make a missing file), when there are none to read.
std::optional<Settings> readBuildSettings(QString* why);

// One build as the build commands make it, on the event loop: forwarded to the running
// launcher, else alone. Deleting it lets the build go: one of its own is ended at once, the
// launcher's goes on as after a key press.
class BuildCommand : public QObject {
    Q_OBJECT

public:
    explicit BuildCommand(QObject* parent = nullptr);
    ~BuildCommand() override;
    BuildCommand(const BuildCommand&) = delete;
    BuildCommand& operator=(const BuildCommand&) = delete;

    // A build of its own starts through `builds` (which keeps a compiler's wine up from one
    // build to the next) where one is given; through a door of its own that keeps none
    // otherwise.
    void setBuilds(Builds* builds) { builds_ = builds; }

    // `request.file` is absolute, or empty for the settings' own source.
    void start(const build_protocol::Request& request);

signals:
    // The compiler's output as it comes, other than its error lines.
    void textArrived(const QString& text);
    // One of its error lines in the editors' form, in order with textArrived.
    void errorArrived(const QString& line);
    // The build's status; or none was made (status 1), and `failure` says why.
    void ended(int status, const QString& failure);

private:
    bool startForwarded(const build_protocol::Request& request);
    void readAnswers();
    void finish(int status, const QString& failure);
    void finishLater(int status, const QString& failure);

    Builds* builds_ = nullptr;
    std::unique_ptr<Builds> ownBuilds_;
    QPointer<CompilerRun> run_;
    QLocalSocket* socket_ = nullptr;
    QTimer answerTimeout_;
    bool started_ = false;
    bool finished_ = false;
};
