#include "main_window.h"

#include "about_window.h"
#include "global_hotkey.h"
#include "lifecycle.h"
#include "session_end.h"
#include "tray_icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

// Windows virtual-key codes of the three keys.
constexpr int vkF5 = 116;
constexpr int vkF6 = 117;
constexpr int vkF7 = 118;

} // namespace

MainWindow::MainWindow(Lifecycle& lifecycle, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , lifecycle_(lifecycle) {
    setObjectName(QStringLiteral("Zandrell"));
    setWindowTitle(QString::fromLatin1(designCaption));
    makeControls();
    makeMenus();
    makeHotkeys();

    trayIcon = new TrayIcon(mnuPopUp, this);
    connect(trayIcon, &TrayIcon::restoreRequested, this, &MainWindow::restoreFromTray);

    auto* sessionEnd = new SessionEndWatcher(this);
    connect(sessionEnd, &SessionEndWatcher::closeRequested, this, &MainWindow::queryUnload);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::queryUnload);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::queryUnload);

    showSettings();
}

MainWindow::~MainWindow() { unloadAbout(); }

void MainWindow::makeControls() {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    const auto pathBox = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    Command1 = button("Command1", QStringLiteral("Blitz2D"));
    Command2 = button("Command2", QStringLiteral("Blitz3D"));
    Command3 = button("Command3", QStringLiteral("BlitzPlus"));
    Command4 = button("Command4", QStringLiteral("_"));
    Command5 = button("Command5", QStringLiteral(">"));
    Command6 = button("Command6", QStringLiteral(">"));
    Command7 = button("Command7", QStringLiteral(">"));
    Command8 = button("Command8", QStringLiteral(">"));
    Text1 = pathBox("Text1");
    Text2 = pathBox("Text2");
    Text3 = pathBox("Text3");
    Text4 = pathBox("Text4");
    grid->addWidget(new QLabel(QStringLiteral("Blitzcc Path Configuration")), 0, 0, 1, 3);
    grid->addWidget(Command4, 0, 3);
    const QString labels[] = {QStringLiteral("B2D: "), QStringLiteral("B3D: "),
                              QStringLiteral("B+: "), QStringLiteral("Src: ")};
    QLineEdit* boxes[] = {Text1, Text2, Text3, Text4};
    QPushButton* browse[] = {Command5, Command6, Command7, Command8};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(labels[row]), row + 1, 0);
        grid->addWidget(boxes[row], row + 1, 1, 1, 2);
        grid->addWidget(browse[row], row + 1, 3);
    }
    grid->addWidget(Command1, 5, 0);
    grid->addWidget(Command2, 5, 1);
    grid->addWidget(Command3, 5, 2);
    setCentralWidget(central);

    connect(Command1, &QPushButton::clicked, this, [this] { selectCompiler(1); });
    connect(Command2, &QPushButton::clicked, this, [this] { selectCompiler(2); });
    connect(Command3, &QPushButton::clicked, this, [this] { selectCompiler(3); });
    connect(Command4, &QPushButton::clicked, this, &MainWindow::sendToTray);

    // What the box shows is what runs and what is saved.
    const auto follow = [this](QLineEdit* box, QString Settings::*field) {
        connect(box, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            lifecycle_.updateSettings([&](Settings& s) { s.*field = text; });
        });
    };
    follow(Text1, &Settings::b2dPath);
    follow(Text2, &Settings::b3dPath);
    follow(Text3, &Settings::bplusPath);
    follow(Text4, &Settings::srcPath);
}

void MainWindow::makeMenus() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    QMenu* mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("Ab&out"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    // Never in the menu bar: the tray icon's pop-up menu.
    mnuPopUp = new QMenu(QStringLiteral("&PopUp"), this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    mnuUnload = mnuPopUp->addAction(QStringLiteral("U&nload"));
    mnuUnload->setObjectName(QStringLiteral("mnuUnload"));
    mnuRestore = mnuPopUp->addAction(QStringLiteral("&Restore"));
    mnuRestore->setObjectName(QStringLiteral("mnuRestore"));

    connect(mnuExit, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(mnuAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(mnuUnload, &QAction::triggered, this, [this] {
        trayIcon->removeTrayIcon();
        exitProgram();
    });
    connect(mnuRestore, &QAction::triggered, this, &MainWindow::restoreFromTray);
}

void MainWindow::makeHotkeys() {
    hotkey = new GlobalHotkey(vkF5, this);
    hotkey2 = new GlobalHotkey(vkF6, this);
    hotkey3 = new GlobalHotkey(vkF7, this);
    connect(hotkey, &GlobalHotkey::keyPressed, this, [this] { runBuildAction(BuildAction::Run); });
    connect(hotkey2, &GlobalHotkey::keyPressed, this,
            [this] { runBuildAction(BuildAction::Debug); });
    connect(hotkey3, &GlobalHotkey::keyPressed, this, [this] { runBuildAction(BuildAction::Exe); });

    // A problem of the whole session (Wayland, no X display) is said once, not per key.
    const QString problem = globalHotkeyProblem();
    if (!problem.isEmpty())
        std::fprintf(stderr, "zandrell: %s\n", qPrintable(problem));
    for (const GlobalHotkey* key : {hotkey, hotkey2, hotkey3}) {
        if (!key->isHeld() && key->failure() != problem)
            std::fprintf(stderr, "zandrell: %s\n", qPrintable(key->failure()));
    }
}

void MainWindow::showSettings() {
    const Settings& settings = lifecycle_.settings();
    Text1->setText(settings.b2dPath);
    Text2->setText(settings.b3dPath);
    Text3->setText(settings.bplusPath);
    Text4->setText(settings.srcPath);
    if (const std::optional<QString> caption = captionFor(settings.selectedCompiler))
        setWindowTitle(*caption);
}

void MainWindow::selectCompiler(int n) {
    std::optional<QString> caption;
    lifecycle_.updateSettings([&](Settings& s) { caption = ::selectCompiler(s, n); });
    if (caption)
        setWindowTitle(*caption);
}

void MainWindow::runBuildAction(BuildAction action) {
    const std::optional<QString> failure = ::runBuildAction(lifecycle_.settings(), action);
    if (!failure)
        return;
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(buildErrorTitle),
                    QString::fromLatin1(buildErrorPrompt), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("buildErrorBox"));
    box.setInformativeText(*failure);
    box.exec();
}

void MainWindow::sendToTray() {
    if (!trayIcon->addIcon(windowIcon())) {
        QMessageBox::information(this, QStringLiteral("Zandrell"),
                                 QStringLiteral("No notification area is available on this "
                                                "desktop, so the window stays open."));
        return;
    }
    hide();
}

void MainWindow::restoreFromTray() {
    show();
    raise();
    activateWindow();
}

void MainWindow::showAbout() {
    if (!about) {
        about = new AboutWindow();
        about->setAttribute(Qt::WA_DeleteOnClose);
    }
    about->show();
    about->raise();
}

void MainWindow::unloadAbout() { delete about.data(); }

void MainWindow::exitProgram() {
    unloadAbout();
    queryUnload();
}

void MainWindow::queryUnload() {
    lifecycle_.shutDown({
        [this](const QString& error) {
            QMessageBox::critical(this, QStringLiteral("Zandrell"), error);
        },
        [this] { trayIcon->removeTrayIcon(); },
        [this] { releaseHotkeys(); },
        [this] { endProgram(); },
    });
}

void MainWindow::releaseHotkeys() {
    for (GlobalHotkey* key : {hotkey, hotkey2, hotkey3})
        key->release();
}

void MainWindow::endProgram() {
    unloadAbout();
    hide();
    QCoreApplication::exit(lifecycle_.exitCode());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    queryUnload();
    event->accept();
}
