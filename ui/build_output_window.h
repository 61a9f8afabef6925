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
// when it shows, so that the keys typed in the user's editor stay there.
class BuildOutputWindow : public QWidget {
    Q_OBJECT

public:
    BuildOutputWindow(BuildLoop& loop, const QString& editorSettingsPath);

    // Draws the loop as it stands.
    void draw();
    // Draws it and shows the window, without taking the focus.
    void present();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showOutput(const QString& text);
    void openErrorPlace();
    void saveEditor();
    void copyFont();

    BuildLoop& loop_;
    QString editorSettingsPath_;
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
