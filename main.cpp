#include "application.h"
#include "autostart.h"
#include "build_command.h"
#include "build_stream.h"
#include "command_line.h"
#include "desktop_entry.h"
#include "editor_files.h"
#include "error_output.h"
#include "language_server_command.h"
#include "lifecycle.h"
#include "main_window.h"

#include "output_keeper.h"
#include "pictures.h"
#include "process_start.h"
#include "program_arguments.h"
#include "program_folder.h"
#include "settings_location.h"
#include "single_instance.h"
#include "user_folders.h"
#include "windowed_twin.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void say(const QString& text) {
    sayOnStandardError(text);
}

// Writes an answer to stdout. As GNU programs do, an answer that could not be written (a
// full disk, a closed pipe) is told on stderr and ends the program with 1.
int answer(const QByteArray& text) {
    errno = 0;
    std::fputs(text.constData(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    const int cause = errno;
    // A Windows GUI program started without a console has no standard output at all (on
    // Unix the descriptor is always there): nothing was lost.
    if (cause == EBADF)
        return 0;
    std::fprintf(stderr, "zandrell: write error%s%s\n", cause ? ": " : "",
                 cause ? std::strerror(cause) : "");
    return 1;
}

int switchAutostart(int argc, char* argv[], bool on) {
    // Only for the executable's own path: no display is needed.
    QCoreApplication core(argc, argv);
    QString message;
    bool done = false;
    QString error;
    const std::optional<ProgramPlace> place = findProgramPlace(&error);
    if (!place) {
        message = error;
    } else if (on && place->file.isEmpty()) {
        // A desktop entry is text: a path that is not cannot be written in one.
        message = QStringLiteral("Cannot start Zandrell at login from %1: its path is not "
                                 "UTF-8 text, which an autostart entry cannot hold. Move the "
                                 "program to a folder whose name is.")
                      .arg(QDir::toNativeSeparators(place->shownFile));
    } else {
        // Typed in cmd, this is the console twin; the login starts the launcher itself.
        done = setAutostart(on, launcherFile(place->file), &message);
    }
    if (!done) {
        say(message);
        return 1;
    }
    return answer((message + u'\n').toLocal8Bit());
}

int writeDesktopEntry(int argc, char* argv[]) {
    QCoreApplication core(argc, argv);
    QString message;
    const bool done = installDesktopEntry(QCoreApplication::applicationFilePath(), &message);
    std::fprintf(done ? stdout : stderr, "%s\n", qPrintable(message));
    return done ? 0 : 1;
}

int writeFilesForEditors(int argc, char* argv[]) {
    QCoreApplication core(argc, argv);
    QString report;
    const bool done = writeEditorFiles(&report);
    if (!done) {
        say(report);
        return 1;
    }
    return answer((report + u'\n').toLocal8Bit());
}

void tellWhereSettingsAre(MainWindow& window, const QString& cfgPath) {
    const QString text = QStringLiteral("Zandrell keeps its settings in %1, made now, empty: "
                                        "pick the compilers and the source with the green "
                                        "arrows.")
                             .arg(QDir::toNativeSeparators(cfgPath));
    say(text);
    // Once the window is up, beside it.
    QMetaObject::invokeMethod(
        &window,
        [&window, text] {
            window.showNotice(QStringLiteral("settingsNotice"), text, QMessageBox::Information);
        },
        Qt::QueuedConnection);
}

// Started at login, the launcher may be up before the desktop's panel: it waits a few seconds
// for a notification area, and shows its window where none comes.
void startHidden(MainWindow& window) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        window.sendToTray();
        return;
    }
    auto* poll = new QTimer(&window);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, tries = 0]() mutable {
        const bool trayIsThere = QSystemTrayIcon::isSystemTrayAvailable();
        if (!trayIsThere && ++tries < 20)
            return;
        poll->deleteLater();
        if (window.isVisible())
            return; // a second start has asked for it meanwhile
        if (trayIsThere)
            window.sendToTray();
        else
            window.show();
    });
    poll->start();
}

// The keeper of the compilers' output starts once the window is on screen, so that it costs
// neither the first paint nor a key press.

} // namespace

int main(int argc, char* argv[]) {
    // The keeper is this executable too; it needs nothing of the rest.
    if (const std::optional<int> kept = runOutputKeeperIfAsked(argc, argv))
        return *kept;
    reserveStandardDescriptors();
    keepErrorOutputFromBlocking();

    const CommandLine command = parseCommandLine(programArguments(argc, argv));
    switch (command.action) {
    case CommandLine::Action::Refuse:
        std::fputs(qPrintable(command.text), stderr);
        return commandLineErrorExitCode;
    case CommandLine::Action::PrintAndExit:
        return answer(command.text.toLocal8Bit());
    case CommandLine::Action::SetAutostart:
        return switchAutostart(argc, argv, command.autostart);
    case CommandLine::Action::InstallDesktopEntry:
        return writeDesktopEntry(argc, argv);
    case CommandLine::Action::WriteEditorFiles:
        return writeFilesForEditors(argc, argv);
    case CommandLine::Action::Build:
        return runBuildCommand(command, argc, argv);
    case CommandLine::Action::LanguageServer:
        return runLanguageServer(argc, argv);
    case CommandLine::Action::Run:
        break;
    }
    // A console twin hands the launcher on and returns at once, so that no console holds it.
    if (const std::optional<int> handedOn = startLauncherFromTwin())
        return *handedOn;

    // Names the per-user settings folder, whatever the executable's file is called.
    QCoreApplication::setApplicationName(QStringLiteral("zandrell"));
    const std::unique_ptr<QApplication> app = makeApplication(argc, argv);
    // Every window and box of the program, the start-up error's included, carries its icon.
    QApplication::setWindowIcon(pictures::programIcon());
    // The window hides in the notification area; only the shutdown sequence ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the keys are held and the settings read: a second start only shows the first.
    // Taking the lock decides it; listening for later starts waits until the window is up.
    SingleInstance instance;
    QString message;
    const SingleInstance::Claim claim = instance.claim(&message);
    if (!message.isEmpty())
        say(message);
    if (claim == SingleInstance::Claim::OtherShown)
        return 0;
    if (claim == SingleInstance::Claim::OtherSilent)
        return 1;
    if (claim == SingleInstance::Claim::Refused) {
        QMessageBox::critical(nullptr, QStringLiteral("Zandrell"), message);
        return 1;
    }

    QString error;
    const std::optional<ProgramPlace> place = findProgramPlace(&error);
    std::optional<SettingsLocation> location;
    if (place)
        location = findSettingsLocation(
            place->folder, QDir(userConfigFolder()).filePath(QStringLiteral("zandrell")), &error);
    Lifecycle lifecycle;
    if (!location || !lifecycle.startUp(location->folder, &error)) {
        say(error);
        QMessageBox::critical(nullptr, QStringLiteral("Zandrell"), error);
        return 1;
    }

    MainWindow window(lifecycle);
    window.setSettingsFileAwayFromProgram(location->folder != place->folder);
    QObject::connect(&instance, &SingleInstance::showRequested, &window,
                     &MainWindow::restoreFromTray);
    // zandrell --run and the others: the build is this launcher's, as after a key press.
    answerBuildRequests(instance, &window, [&window](const BuildRequest& request) {
        return window.buildForCommand(request);
    });
    if (location->madeNew)
        tellWhereSettingsAre(window, lifecycle.cfgPath());
    // Once the user can see the window: later starts find this one, the keeper of the
    // compilers' output starts, and the memory the start freed goes back.
    const auto onceUp = [&instance, &window](bool keeperStarted) {
        QString listenMessage;
        instance.listen(&listenMessage);
        if (!listenMessage.isEmpty()) {
            say(listenMessage);
            // A windowed program has no stderr to be read.
            window.showNotice(QStringLiteral("listenNotice"), listenMessage);
        }
        if (!keeperStarted)
            startOutputKeeper();
        returnFreedStartMemory();
    };
    if (command.hidden) {
        // Nothing is painted now, and no key press is handled before the event loop runs.
        startOutputKeeper();
        QMetaObject::invokeMethod(
            &window, [onceUp] { onceUp(true); }, Qt::QueuedConnection);
        startHidden(window);
    } else {
        whenFirstPainted(window, [onceUp] { onceUp(false); });
        window.show();
    }
    return QApplication::exec();
}
