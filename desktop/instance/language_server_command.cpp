/*
 * Runs a language server as a process of its own, in one Qt event loop. Message bodies go from the
 * input to the server's handler, and its replies go back out through the channel, framed with a
 * length header. For a check, the server calls back for a source check, which runs a build command
 * and reports once, at its end. The loop's exit code comes from the server, or is 1 when the input
 * ends first.
 */
#include "language_server_command.h"

#include "build_actions.h"
#include "build_command.h"
#include "builds.h"
#include "error_output.h"
#include "language_server.h"
#include "lsp_channel.h"
#include "lsp_input.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void tell(const QString& text) {
    sayOnStandardError(text);
}

// A check through the build command, whose output is taken whole.
class CommandCheck final : public SourceCheck {
public:
    CommandCheck(const QString& file, Builds* builds) {
        build_.setBuilds(builds);
        connect(&build_, &BuildCommand::textArrived, this,
                [this](const QString& text) { output_ += text; });
        connect(&build_, &BuildCommand::errorArrived, this,
                [this](const QString& line) { output_ += line; });
        connect(&build_, &BuildCommand::ended, this, [this](int status, const QString& failure) {
            emit ended(output_, status, failure);
        });
        // Started only once the three connections stand, so that a signal sent from within start()
        // is not lost.
        build_.start({BuildAction::Check, file});
    }

private:
    BuildCommand build_;
    // Ordinary and error text together, in the order they arrive.
    QString output_;
};

} // namespace

int runLanguageServer(int argc, char* argv[]) {
    QString why;
    if (!lsp_channel::take(&why)) {
        tell(why);
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zandrell"));
    // The checks the server makes itself keep a compiler's wine up between saves, as the
    // launcher's builds do.
    Builds builds;
    // Declared after `builds`, so destroyed before it: the check callback keeps a reference to it.
    LanguageServer server({
        .readSettings = &readBuildSettings,
        .startCheck = [&builds](const QString& file) -> SourceCheck* {
            return new CommandCheck(file, &builds);
        },
        .send =
            [](const QByteArray& body) {
                // The length counts the body's bytes, without the header: a body of {} is sent
                // after "Content-Length: 2" and a blank line.
                const QByteArray message =
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
                return lsp_channel::write(message.constData(), message.size());
            },
    });
    MessageInput input;
    QObject::connect(&input, &MessageInput::messageArrived, &server, &LanguageServer::handle);
    QObject::connect(&input, &MessageInput::ended, &app, [](const QString& ending) {
        if (!ending.isEmpty())
            tell(ending);
        // Without the protocol's exit: the client went away.
        QCoreApplication::exit(1);
    });
    QObject::connect(&server, &LanguageServer::exitAsked, &app, &QCoreApplication::exit);
    input.start();
    return QCoreApplication::exec();
}
