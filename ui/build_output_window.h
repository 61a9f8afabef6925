#pragma once

#include <QWidget>

class BuildLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The launcher's window for what the builds said: it draws the build loop's newest build
// (the command line, whether it runs, how it ended, its output and the place of its first
// error, a link to that place in the editor) and the editor command. It never takes the focus
// when it shows, so that the keys typed in the user's editor stay there. It first opens beside
// the main window, over none of its fields.
class BuildOutputWindow : public QWidget {
    Q_OBJECT

public:
    // `mainWindow` is the launcher's window, which this one leaves uncovered.
    BuildOutputWindow(BuildLoop& loop, const QString& editorSettingsPath, QWidget* mainWindow);

    // Draws the loop as it stands.
    void draw();
    // Draws it and shows the window above the others, without taking the focus.
    void present();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect firstPlacement(const QMargins& frame) const;
    void showOutput(const QString& text);
    bool opensThePlace(const QKeyEvent& event);
    void openErrorPlace();
    void saveEditor();
    void copyFont();

    BuildLoop& loop_;
    QString editorSettingsPath_;
    QWidget* mainWindow_;
    QLabel* commandLine_ = nullptr;
    QLabel* runningBuilds_ = nullptr;
    QLabel* errorPlace_ = nullptr;
    QLabel* fontNotice_ = nullptr;
    QPushButton* copyFont_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QString shownOutput_;       // what output_ holds, before long lines are broken
    qsizetype shownColumn_ = 0; // the length of output_'s last line
    QLabel* status_ = nullptr;
    QLineEdit* editorCommand_ = nullptr;
    bool editorTyped_ = false; // the field holds what the user typed, not yet saved
    QLabel* editorMessage_ = nullptr;
};
