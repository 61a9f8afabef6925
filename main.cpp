#include "application.h"
#include "autostart.h"
#include "command_line.h"
#include "desktop_entry.h"
#include "error_output.h"
#include "lifecycle.h"
#include "main_window.h"
#include "process_start.h"
#include "settings_location.h"
#include "single_instance.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void say(const QString& text) {
    std::fprintf(stderr, "zandrell: %s\n", qPrintable(text));
}

int switchAutostart(int argc, char* argv[], bool on) {
    // Only for the executable's own path: no display is needed.
    QCoreApplication core(argc, argv);
    QString message;
    const bool done = setAutostart(on, QCoreApplication::applicationFilePath(), &message);
    std::fprintf(done ? stdout : stderr, "%s\n", qPrintable(message));
    return done ? 0 : 1;
}

int writeDesktopEntry(int argc, char* argv[]) {
    QCoreApplication core(argc, argv);
    QString message;
    const bool done = installDesktopEntry(QCoreApplication::applicationFilePath(), &message);
    std::fprintf(done ? stdout : stderr, "%s\n", qPrintable(message));
    return done ? 0 : 1;
}

void tellWhereSettingsAre(MainWindow& window, const QString& cfgPath) {
    const QString text = QStringLiteral("Zandrell keeps its settings in %1, made now, empty: "
                                        "pick the compilers and the source with the green "
                                        "arrows.")
                             .arg(QDir::toNativeSeparators(cfgPath));
    say(text);
    auto* notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Zandrell"), text,
                                   QMessageBox::Ok, &window);
    notice->setObjectName(QStringLiteral("settingsNotice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setModal(false);
    QMetaObject::invokeMethod(notice, &QWidget::show, Qt::QueuedConnection);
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

} // namespace

int main(int argc, char* argv[]) {
    reserveStandardDescriptors();
    keepErrorOutputFromBlocking();

    const CommandLine command = parseCommandLine(argumentsOf(argc, argv));
    switch (command.action) {
    case CommandLine::Action::Refuse:
        std::fputs(qPrintable(command.text), stderr);
        return commandLineErrorExitCode;
    case CommandLine::Action::PrintAndExit:
        std::fputs(qPrintable(command.text), stdout);
        return 0;
    case CommandLine::Action::SetAutostart:
        return switchAutostart(argc, argv, command.autostart);
    case CommandLine::Action::InstallDesktopEntry:
        return writeDesktopEntry(argc, argv);
    case CommandLine::Action::Run:
        break;
    }

    // Names the per-user settings folder, whatever the executable's file is called.
    QCoreApplication::setApplicationName(QStringLiteral("zandrell"));
    const std::unique_ptr<QApplication> app = makeApplication(argc, argv);
    // The window hides in the notification area; only the shutdown sequence ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before the keys are held and the settings read: a second start only shows the first.
    SingleInstance instance;
    QString message;
    const SingleInstance::Claim claim = instance.claim(&message);
    if (!message.isEmpty())
        say(message);
    if (claim == SingleInstance::Claim::OtherShown)
        return 0;
    if (claim == SingleInstance::Claim::OtherSilent)
        return 1;

    QString error;
    const std::optional<SettingsLocation> location = findSettingsLocation(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), &error);
    Lifecycle lifecycle;
    if (!location || !lifecycle.startUp(location->folder, &error)) {
        say(error);
        QMessageBox::critical(nullptr, QStringLiteral("Zandrell"), error);
        return 1;
    }

    MainWindow window(lifecycle);
    QObject::connect(&instance, &SingleInstance::showRequested, &window,
                     &MainWindow::restoreFromTray);
    if (location->madeNew)
        tellWhereSettingsAre(window, lifecycle.cfgPath());
    if (command.hidden)
        startHidden(window);
    else
        window.show();
    return QApplication::exec();
}
