#include "main_window.h"

#include "about_window.h"
#include "compiler_run.h"
#include "error_output.h"
#include "global_hotkey.h"
#include "global_hotkey_texts.h"
#include "launcher_options.h"
#include "lifecycle.h"
#include "session_end.h"
#include "settings_watcher.h"
#include "tray_icon.h"

#include "forced_size.h"
#include "look.h"
#include "message_boxes.h"
#include "picture_button.h"
#include "pictures.h"
#include "window_raise.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalBlocker>

#include <cstdio>
#include <iterator>

namespace {

// Windows virtual-key codes of the three keys.
constexpr int vkF5 = 116;
constexpr int vkF6 = 117;
constexpr int vkF7 = 118;

// 4860 x 2475 twips below the menu bar.
constexpr QSize clientSize(look::fromTwips(4860), look::fromTwips(2475));

} // namespace

MainWindow::MainWindow(Lifecycle& lifecycle, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , lifecycle_(lifecycle)
    , buildOutput_(lifecycle.cfgFilePath(), this)
    , checkOnSave_(
          builds_, [this] { return !shutdownBegun(); }, CheckOnSave::longCheck, this) {
    setObjectName(QStringLiteral("Zandrell"));
    setWindowTitle(QString::fromLatin1(designCaption));
    setWindowIcon(pictures::programIcon());
    makeControls();
    makeMenus();
    makeHotkeys();
    // Centred when first shown; back from the tray, it returns where it was.
    look::centreWhenFirstShown(this);

    auto* sessionEnd = new SessionEndWatcher(this);
    connect(sessionEnd, &SessionEndWatcher::closeRequested, this, &MainWindow::onCloseRequested);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::onCloseRequested);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::queryUnload);

    showSettings();
    followSettingsFile();
    // The switch as zandrell.cfg keeps it, also one written before the start.
    if (!lifecycle_.cfgFilePath().isEmpty()) {
        launcherOptionsPath_ = launcherOptionsPathBeside(lifecycle_.cfgFilePath());
        QString unreadable;
        const bool on = readLauncherOptions(launcherOptionsPath_, &unreadable).checkOnSave;
        if (!unreadable.isEmpty())
            sayOnStandardError(unreadable);
        const QSignalBlocker blockMenu(mnuCheckOnSave);
        const QSignalBlocker blockPopUp(mnuPopUpCheckOnSave);
        mnuCheckOnSave->setChecked(on);
        mnuPopUpCheckOnSave->setChecked(on);
    }
    // Every build, whichever door it came through, is shown from here.
    connect(
        &builds_, &Builds::started, this,
        [this](CompilerRun* run, const QString& commandLine, BuildAction action,
               const QString& program) { buildOutput_.watch(run, commandLine, action, program); });
    connect(&checkOnSave_, &CheckOnSave::notice, this,
            [this](const QString& text) { showNotice(QStringLiteral("checkNotice"), text); });
    prepareBuildsSoon();
}

MainWindow::~MainWindow() {
    // The keys' reading thread must not start builds through what is going now.
    for (GlobalHotkey* key : {hotkey, hotkey2, hotkey3})
        if (key)
            key->setStartAtOnce({});
    unloadAbout();
}

void MainWindow::makeControls() {
    // The client area below the menu bar; the window keeps exactly this size.
    auto* client = new look::WindowColourArea(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientSize);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    fillBesideContents(this);

    const auto button = [client](const char* name, const char* picture, const QRect& rect) {
        auto* b = new PictureButton(pictures::load(picture), client);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(rect);
        return b;
    };
    const auto pathBox = [client](const char* name, const QRect& rect) {
        auto* box = new QLineEdit(client);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(rect);
        return box;
    };
    using look::twipsRect;
    const QFont courierNew = look::courierNew();
    Label4 = look::makeLabel("Label4", QStringLiteral("Blitzcc Path Configuration"), courierNew,
                             twipsRect(780, 60, 3555, 255), client);
    Command4 = button("Command4", pictures::trayButton, twipsRect(4440, 60, 255, 255));
    Label1 = look::makeLabel("Label1", QStringLiteral("B2D: "), look::courier(),
                             twipsRect(180, 420, 495, 255), client);
    Text1 = pathBox("Text1", twipsRect(720, 360, 3675, 285));
    Command5 = button("Command5", pictures::arrow, twipsRect(4440, 420, 255, 255));
    Label2 = look::makeLabel("Label2", QStringLiteral("B3D: "), courierNew,
                             twipsRect(180, 840, 495, 255), client);
    Text2 = pathBox("Text2", twipsRect(720, 780, 3675, 285));
    Command6 = button("Command6", pictures::arrow, twipsRect(4440, 840, 255, 255));
    Label3 = look::makeLabel("Label3", QStringLiteral("B+: "), courierNew,
                             twipsRect(360, 1260, 375, 255), client);
    Text3 = pathBox("Text3", twipsRect(720, 1200, 3675, 285));
    Command7 = button("Command7", pictures::arrow, twipsRect(4440, 1260, 255, 255));
    Label5 = look::makeLabel("Label5", QStringLiteral("Src: "), courierNew,
                             twipsRect(240, 1680, 435, 255), client);
    Text4 = pathBox("Text4", twipsRect(720, 1620, 3675, 255));
    Command8 = button("Command8", pictures::arrow, twipsRect(4440, 1620, 255, 255));
    Command1 = button("Command1", pictures::blitz2d, twipsRect(120, 2040, 1455, 375));
    Command2 = button("Command2", pictures::blitz3d, twipsRect(1740, 2040, 1455, 375));
    Command3 = button("Command3", pictures::blitzPlus, twipsRect(3300, 2040, 1455, 375));

    QWidget* const focusOrder[] = {Command1, Command2, Command3, Command4, Text1,    Text2,
                                   Text3,    Command5, Text4,    Command6, Command7, Command8};
    for (std::size_t i = 1; i < std::size(focusOrder); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    Command1->setFocus();

    connect(Command1, &QPushButton::clicked, this, [this] { selectCompiler(1); });
    connect(Command2, &QPushButton::clicked, this, [this] { selectCompiler(2); });
    connect(Command3, &QPushButton::clicked, this, [this] { selectCompiler(3); });
    connect(Command4, &QPushButton::clicked, this, &MainWindow::sendToTray);

    const QString compilerFilter = QStringLiteral("blitzcc (blitzcc.exe)");
    const QString sourceFilter = QStringLiteral("bb file (*.bb)");
    connect(Command5, &QPushButton::clicked, this,
            [=, this] { browse(compilerFilter, &Settings::b2dPath); });
    connect(Command6, &QPushButton::clicked, this,
            [=, this] { browse(compilerFilter, &Settings::b3dPath); });
    connect(Command7, &QPushButton::clicked, this,
            [=, this] { browse(compilerFilter, &Settings::bplusPath); });
    connect(Command8, &QPushButton::clicked, this,
            [=, this] { browse(sourceFilter, &Settings::srcPath); });

    // What the box shows is what runs and what is saved; text the settings file cannot keep
    // (a pasted line break) is taken back.
    const auto follow = [this](QLineEdit* box, QString Settings::*field) {
        // Paths of any length: the box would cut them at 32767 characters.
        box->setMaxLength(static_cast<int>(settingsSizeLimit));
        connect(box, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            changeSettings([&](Settings& s) { s.*field = text; });
        });
    };
    follow(Text1, &Settings::b2dPath);
    follow(Text2, &Settings::b3dPath);
    follow(Text3, &Settings::bplusPath);
    follow(Text4, &Settings::srcPath);
}

void MainWindow::makeFileDialog() {
    // The toolkit's dialog writes its history to a per-user settings file when it is destroyed;
    // the launcher keeps no configuration besides bcc.cfg, so that file is put where none can
    // be made, and the history lives in memory only.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    // One dialog for the four browse buttons; it keeps its folder from one use to the next.
    cdl = new QFileDialog(this);
    cdl->setObjectName(QStringLiteral("cdl"));
    cdl->setAcceptMode(QFileDialog::AcceptOpen);
    // Like the platform's plain open dialog, a typed name need not exist yet.
    cdl->setFileMode(QFileDialog::AnyFile);
    cdl->setWindowModality(Qt::WindowModal);
    // A name typed and taken with Enter closes the dialog while the completion list of its
    // name box may be open; the list is a window of its own and would stay on the screen.
    connect(cdl, &QDialog::finished, cdl, [this] {
        for (const QCompleter* completer : cdl->findChildren<QCompleter*>())
            completer->popup()->hide();
    });
}

void MainWindow::browse(const QString& filter, QString Settings::*field) {
    if (shutdownBegun())
        return;
    // Made at the first browse: a file dialog costs more memory and start time than the rest
    // of the window together.
    if (!cdl)
        makeFileDialog();
    cdl->setNameFilter(filter);
    if (cdl->exec() != QDialog::Accepted)
        return; // a cancel leaves the box and the setting as they were
    const QStringList picked = cdl->selectedFiles();
    if (picked.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(picked.constFirst());
    changeSettings([&](Settings& s) { s.*field = path; });
}

void MainWindow::changeSettings(const std::function<void(Settings&)>& change) {
    if (shutdownBegun())
        return;
    // A key pressed from here on builds what the settings are becoming.
    builds_.holdStartsAtOnce();
    const std::optional<QString> tell = lifecycle_.updateSettings(change);
    // The file may have been taken in instead, when another program had changed it.
    showSettings();
    if (tell)
        showNotice(QStringLiteral("settingsNotice"), *tell);
    prepareBuildsSoon();
}

void MainWindow::prepareBuildsSoon() {
    // After the event that changed them, off the way of the keys and of the first paint;
    // changes that come together (keys typed faster than they are handled) are worked out
    // once.
    if (buildsPreparationQueued_)
        return;
    buildsPreparationQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            buildsPreparationQueued_ = false;
            if (shutdownBegun())
                return;
            builds_.prepare(lifecycle_.settings());
            followSourceForChecks();
        },
        Qt::QueuedConnection);
}

void MainWindow::setCheckOnSave(bool on) {
    for (QAction* action : {mnuCheckOnSave, mnuPopUpCheckOnSave}) {
        const QSignalBlocker block(action);
        action->setChecked(on);
    }
    if (!launcherOptionsPath_.isEmpty()) {
        if (const std::optional<QString> failure =
                writeLauncherOption(launcherOptionsPath_, QStringLiteral("check-on-save"),
                                    on ? QStringLiteral("on") : QStringLiteral("off")))
            showNotice(QStringLiteral("optionsNotice"), *failure);
    }
    followSourceForChecks();
}

void MainWindow::followSourceForChecks() {
    checkOnSave_.follow(lifecycle_.settings(), mnuCheckOnSave->isChecked());
}

void MainWindow::followSettingsFile() {
    if (lifecycle_.cfgFilePath().isEmpty())
        return; // no file was read
    settingsWatcher_ = new SettingsFileWatcher(lifecycle_.cfgFilePath(), this);
    connect(settingsWatcher_, &SettingsFileWatcher::changed, this, [this] {
        builds_.holdStartsAtOnce();
        const std::optional<QString> tell = lifecycle_.followFile();
        showSettings();
        if (tell)
            showNotice(QStringLiteral("settingsNotice"), *tell);
        prepareBuildsSoon();
    });
}

void MainWindow::makeMenus() {
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuCheckOnSave = mnuFile->addAction(QStringLiteral("&Check on save"));
    mnuCheckOnSave->setObjectName(QStringLiteral("mnuCheckOnSave"));
    mnuCheckOnSave->setCheckable(true);
    mnuFile->addSeparator();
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
    mnuPopUp->addSeparator();
    mnuPopUpCheckOnSave = mnuPopUp->addAction(QStringLiteral("&Check on save"));
    mnuPopUpCheckOnSave->setObjectName(QStringLiteral("mnuPopUpCheckOnSave"));
    mnuPopUpCheckOnSave->setCheckable(true);
    connect(mnuCheckOnSave, &QAction::toggled, this, &MainWindow::setCheckOnSave);
    connect(mnuPopUpCheckOnSave, &QAction::toggled, this, &MainWindow::setCheckOnSave);

    connect(mnuExit, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(mnuAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(mnuUnload, &QAction::triggered, this, [this] {
        removeTrayIcon();
        exitProgram();
    });
    connect(mnuRestore, &QAction::triggered, this, &MainWindow::restoreFromTray);
}

void MainWindow::makeHotkeys() {
    // The names and descriptions are what a desktop that lists the program's shortcuts shows.
    hotkey = new GlobalHotkey(vkF5, QStringLiteral("run"), QStringLiteral("Run"), this);
    hotkey2 = new GlobalHotkey(vkF6, QStringLiteral("debug"), QStringLiteral("Debug"), this);
    hotkey3 = new GlobalHotkey(vkF7, QStringLiteral("exe"), QStringLiteral("Exe"), this);
    connect(hotkey, &GlobalHotkey::keyPressed, this, [this] { runBuildAction(BuildAction::Run); });
    connect(hotkey2, &GlobalHotkey::keyPressed, this,
            [this] { runBuildAction(BuildAction::Debug); });
    connect(hotkey3, &GlobalHotkey::keyPressed, this, [this] { runBuildAction(BuildAction::Exe); });
    // Where the keys are read on a thread of their own, a press starts the compiler there,
    // without waiting for this thread; whatever that cannot do goes on to runBuildAction.
    const std::pair<GlobalHotkey*, BuildAction> actions[] = {
        {hotkey, BuildAction::Run}, {hotkey2, BuildAction::Debug}, {hotkey3, BuildAction::Exe}};
    for (const auto& [key, action] : actions)
        key->setStartAtOnce([this, action = action] { return builds_.startAtOnce(action); });

    // A problem of the whole session (Wayland, no X display) is said once, not per key.
    if (const QString problem = globalHotkeyProblem(); !problem.isEmpty())
        tellHotkeyProblem(problem);
    for (GlobalHotkey* key : {hotkey, hotkey2, hotkey3}) {
        tellHotkeyState(key);
        // The desktop portal answers later, and its user may change the keys at any time.
        connect(key, &GlobalHotkey::stateChanged, this, [this, key] { tellHotkeyState(key); });
    }
}

void MainWindow::tellHotkeyState(const GlobalHotkey* key) {
    if (!key->isHeld()) {
        if (!key->failure().isEmpty())
            tellHotkeyProblem(key->failure());
        return;
    }
    if (!key->desktopTrigger().isEmpty())
        sayOnStandardError(
            keyBoundByDesktop(key->vkey(), key->description(), key->desktopTrigger()));
}

void MainWindow::tellHotkeyProblem(const QString& problem) {
    if (toldHotkeyProblems.contains(problem))
        return;
    toldHotkeyProblems << problem;
    sayOnStandardError(problem);
    unshownHotkeyProblems << problem;
    if (unshownHotkeyProblems.size() > 1)
        return; // the notice is on its way already
    // Told once, in a notice that does not stand in the way, once the window is up; problems
    // found together share one notice.
    QMetaObject::invokeMethod(
        this,
        [this] {
            showNotice(QStringLiteral("hotkeyNotice"), unshownHotkeyProblems.join(u'\n'));
            unshownHotkeyProblems.clear();
        },
        Qt::QueuedConnection);
}

void MainWindow::showNotice(const QString& name, const QString& text, QMessageBox::Icon icon) {
    if (shutdownBegun())
        return;
    message_boxes::showNotice(icon, name, text, this);
}

void MainWindow::showSettings() {
    const Settings& settings = lifecycle_.settings();
    // Only a box whose text differs, so that one being typed in keeps its cursor.
    const auto show = [](QLineEdit* box, const QString& text) {
        if (box->text() != text)
            box->setText(text);
    };
    show(Text1, settings.b2dPath);
    show(Text2, settings.b3dPath);
    show(Text3, settings.bplusPath);
    show(Text4, settings.srcPath);
    setWindowTitle(
        captionFor(settings.selectedCompiler).value_or(QString::fromLatin1(designCaption)));
}

void MainWindow::selectCompiler(int n) {
    changeSettings([&](Settings& s) { ::selectCompiler(s, n); });
}

void MainWindow::runBuildAction(BuildAction action) {
    if (shutdownBegun())
        return;
    // One box at a time: keys pressed while it is open are counted on it, not run.
    if (buildErrorBox_) {
        ++pressesWhileErrorBoxOpen_;
        const QString count =
            pressesWhileErrorBoxOpen_ == 1
                ? QStringLiteral("\n\n1 more key press came while this box was open.")
                : QStringLiteral("\n\n%1 more key presses came while this box was open.")
                      .arg(pressesWhileErrorBoxOpen_);
        message_boxes::keepCentredWhile(buildErrorBox_, [&] {
            buildErrorBox_->setInformativeText(buildErrorCause_ + count);
            message_boxes::fitToTitleAndText(buildErrorBox_);
        });
        return;
    }
    const BuildResult result = builds_.start(lifecycle_.settings(), {action, {}});
    if (result.started())
        return;
    message_boxes::CentredBox box(QMessageBox::NoIcon, QString::fromLatin1(buildErrorTitle),
                                  QString::fromLatin1(buildErrorPrompt), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("buildErrorBox"));
    box.setInformativeText(*result.failure);
    message_boxes::fitToTitleAndText(&box);
    buildErrorBox_ = &box;
    // Presses while it is open are counted on it.
    builds_.holdStartsAtOnce();
    buildErrorCause_ = *result.failure;
    pressesWhileErrorBoxOpen_ = 0;
    // Above the program the user works in, once shown; it takes the keys, which answer it.
    QMetaObject::invokeMethod(
        &box, [&box] { showAboveFocusedWindow(&box, KeyboardFocus::ComesToWindow); },
        Qt::QueuedConnection);
    box.exec();
    buildErrorBox_ = nullptr;
    prepareBuildsSoon();
}

BuildResult MainWindow::buildForCommand(const BuildRequest& request) {
    if (shutdownBegun())
        return {nullptr, {}, QStringLiteral("Zandrell is ending; nothing was built.")};
    // A command is not a key press: it hears of the box and leaves it as it is.
    if (buildErrorBox_)
        return {nullptr,
                {},
                QStringLiteral("Zandrell's \"%1\" box is open: close it, then build again.")
                    .arg(QString::fromLatin1(buildErrorPrompt))};
    // The command tells its caller why nothing started: no box is left on the desktop.
    return builds_.start(lifecycle_.settings(), request);
}

void MainWindow::sendToTray() {
    if (shutdownBegun())
        return;
    // Made at the first use: the toolkit's tray looks for a desktop bus and its hosts, which
    // would slow every start for a button that many runs never press.
    if (!trayIcon) {
        trayIcon = new TrayIcon(mnuPopUp, this);
        connect(trayIcon, &TrayIcon::restoreRequested, this, &MainWindow::restoreFromTray);
    }
    if (!trayIcon->addIcon(windowIcon())) {
        QMessageBox::information(this, QStringLiteral("Zandrell"),
                                 QStringLiteral("No notification area is available on this "
                                                "desktop, so the window stays open."));
        return;
    }
    hide();
}

void MainWindow::removeTrayIcon() {
    if (trayIcon)
        trayIcon->removeTrayIcon();
}

void MainWindow::restoreFromTray() {
    if (shutdownBegun())
        return;
    // Some window managers offer to minimise the window despite its hints; showing a
    // minimised window leaves it minimised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::showAbout() {
    if (shutdownBegun())
        return;
    if (!about) {
        // Beside the program the file is where it always was; elsewhere the About window
        // names it.
        about = new AboutWindow(settingsAwayFromProgram_ ? lifecycle_.cfgPath() : QString());
        about->setAttribute(Qt::WA_DeleteOnClose);
    }
    about->show();
    about->raise();
}

void MainWindow::unloadAbout() {
    delete about.data();
}

bool MainWindow::shutdownBegun() const {
    return lifecycle_.hasShutDown();
}

void MainWindow::exitProgram() {
    unloadAbout();
    queryUnload();
}

void MainWindow::onCloseRequested() {
    // Asked again while the shutdown waits on the user (the box saying the settings could not
    // be saved): end now. Leaving every event loop lets the shutdown go on from the box to its
    // end, removing the icon and freeing the keys, with the exit code of the failed save.
    if (inShutdown_) {
        QCoreApplication::exit(1);
        return;
    }
    queryUnload();
}

void MainWindow::queryUnload() {
    // The file is not followed from here on: the shutdown's own save looks at it once more.
    delete settingsWatcher_.data();
    builds_.holdStartsAtOnce();
    inShutdown_ = true;
    const auto leaving = qScopeGuard([this] { inShutdown_ = false; });
    lifecycle_.shutDown({
        [this](const QString& error) {
            QMessageBox::critical(this, QStringLiteral("Zandrell"), error);
        },
        [this] { removeTrayIcon(); },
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
