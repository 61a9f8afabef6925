#pragma once

#include "build_actions.h"
#include "build_output.h"
#include "builds.h"
#include "check_on_save.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>

class AboutWindow;
class GlobalHotkey;
class Lifecycle;
class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class SettingsFileWatcher;
class TrayIcon;

// The launcher's one working window: the four paths, the compiler buttons, the tray button
// and the menus. It owns the hotkeys, the tray icon and the file dialog for the whole run.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(Lifecycle& lifecycle, QWidget* parent = nullptr);
    ~MainWindow() override;

    // File > Exit and the tray's Unload end here: through the shutdown sequence, once.
    void exitProgram();
    // The shutdown sequence: save, remove the tray icon, release the keys, end.
    void queryUnload();

    // A key press: the build, or the one error box that says why none started.
    void runBuildAction(BuildAction action);
    // A build command forwarded to this launcher: its caller is told why nothing started.
    BuildResult buildForCommand(const BuildRequest& request);
    void sendToTray();
    void removeTrayIcon();
    void restoreFromTray();
    void showAbout();
    // An installed copy keeps bcc.cfg away from the program: the About window's tip names it.
    void setSettingsFileAwayFromProgram(bool away) { settingsAwayFromProgram_ = away; }
    // A notice beside the window that leaves the keyboard where it is (message_boxes.h).
    void showNotice(const QString& name, const QString& text,
                    QMessageBox::Icon icon = QMessageBox::Warning);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void makeControls();
    void makeMenus();
    void makeHotkeys();
    void tellHotkeyState(const GlobalHotkey* key);
    void tellHotkeyProblem(const QString& problem);
    void makeFileDialog();
    void showSettings();
    void selectCompiler(int n);
    void browse(const QString& filter, QString Settings::*field);
    void changeSettings(const std::function<void(Settings&)>& change);
    void followSettingsFile();
    void prepareBuildsSoon();
    void unloadAbout();
    void endProgram();
    void releaseHotkeys();
    void onCloseRequested();
    // Once the shutdown has begun, no handler starts anything new.
    bool shutdownBegun() const;

    Lifecycle& lifecycle_;
    bool inShutdown_ = false;
    bool settingsAwayFromProgram_ = false;
    // What a key press needs, worked out after each change of the settings.
    Builds builds_;
    bool buildsPreparationQueued_ = false;
    BuildOutput buildOutput_;
    // Checks on save, while the switch is on.
    void setCheckOnSave(bool on);
    void followSourceForChecks();
    CheckOnSave checkOnSave_;
    QString launcherOptionsPath_;
    // The one error box of the build actions while it is open, and the presses it took.
    QMessageBox* buildErrorBox_ = nullptr;
    QString buildErrorCause_;
    int pressesWhileErrorBoxOpen_ = 0;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;

    QMenu* mnuPopUp = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuUnload = nullptr;
    QAction* mnuRestore = nullptr;
    QAction* mnuCheckOnSave = nullptr;      // in the File menu
    QAction* mnuPopUpCheckOnSave = nullptr; // the same switch in the tray's menu

    QFileDialog* cdl = nullptr;
    GlobalHotkey* hotkey = nullptr;
    GlobalHotkey* hotkey2 = nullptr;
    GlobalHotkey* hotkey3 = nullptr;
    QStringList toldHotkeyProblems;    // each said once a run
    QStringList unshownHotkeyProblems; // for the next notice
    TrayIcon* trayIcon = nullptr;
    QPointer<SettingsFileWatcher> settingsWatcher_;
    QPointer<AboutWindow> about;
};
