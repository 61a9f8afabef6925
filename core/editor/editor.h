#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What runs to show a file at a place: a program and its own argument list, never a shell.
struct EditorCommand {
    QString program;
    QStringList arguments;
    // Whether the arguments tell the editor the line: false for an editor this program does
    // not know, which gets the file alone.
    bool toldThePlace = true;

    bool operator==(const EditorCommand& other) const {
        return program == other.program && arguments == other.arguments;
    }
};

// `editorProgram` opening `file` at `line` and `column` (both counted from 1; a line of 0
// means none, a column of 0 the line alone), in the form that editor takes, known by the
// program's name (Kate, VS Code, VSCodium, gedit, GNOME Text Editor, Geany, Sublime Text,
// Mousepad, Pluma, xed, Emacs, Notepad++); any other editor gets the file alone.
EditorCommand editorCommandFor(const QString& editorProgram, const QString& file, int line,
                               int column);

// Whether the table above knows `editorProgram` (a path, a name, or a desktop entry's id
// such as "org.kde.kate").
bool isKnownEditor(const QString& editorProgram);

// The user's own command: words split as QProcess::splitCommand does (double quotes group,
// """ is a quote), then {file}, {line}, {column} and {column0} (the column counted from 0,
// for editors such as geany and mousepad) put into each word, so that a file name with
// blanks or quotes stays one argument and never changes what runs. A command without {file}
// gets the file as its last argument; the line and column are the first where unknown.
// Empty, unbalanced quotes, or no program as the first word (an empty word, or one that
// holds the file): nothing, and `whyNot` says so.
std::optional<EditorCommand> editorCommandFromTemplate(const QString& commandTemplate,
                                                       const QString& file, int line, int column,
                                                       QString* whyNot);

// The desktop's default application for `file` with the line and column in the form it takes
// (Linux: the XDG MIME default, as `xdg-mime query default` finds it; Windows: the file
// association), or nothing and `whyNot` says why. One file per platform.
std::optional<EditorCommand> defaultEditorCommand(const QString& file, int line, int column,
                                                  QString* whyNot);

// Editor commands for this platform's common editors, one per line, for messages that say
// how to set one. One file per platform.
QString editorCommandExamples();

// The file that keeps the user's editor command: "editor.cfg" beside "bcc.cfg".
QString editorSettingsPathBeside(const QString& cfgPath);

// The editor command kept in `path`: its first line that is neither blank nor a comment
// ("#"); empty when there is none or no file. Anything but a regular file is refused without
// waiting on it (a named pipe would never answer), and `whyNot` (when given) says why.
QString loadEditorCommand(const QString& path, QString* whyNot = nullptr);

// Writes `commandTemplate` to `path` below a few comment lines that explain it (an empty
// command keeps the desktop's default). Returns nothing, or a sentence saying what failed.
std::optional<QString> saveEditorCommand(const QString& path, const QString& commandTemplate);

// Opens `file` at `line` and `column` in the editor that `editorSettingsPath` names, else in
// the desktop's default application, started as the compilers are (startProgram) in the
// file's folder. Returns nothing once it runs, or a sentence for the user: why it could not
// start, or, once per editor, that the editor could not be told the line and how to set one
// that can.
std::optional<QString> openInEditor(const QString& file, int line, int column,
                                    const QString& editorSettingsPath);
