#include "editor.h"

#include "guarded_file.h"
#include "process_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <array>
#include <initializer_list>

namespace {

// How an editor takes a place on its command line. L is the line, C the column, both from 1;
// C0 the column from 0, for the editors that count so.
enum class PlaceForm {
    KateOptions,     // --line L --column C file
    VsCodeGoto,      // --goto file:L:C
    PlusBeforeFile,  // +L:C file
    PlusAfterFile,   // file +L:C (GNOME Text Editor reads the place after the file)
    GeanyOptions,    // --line L --column C0 file
    FileSuffix,      // file:L:C
    MousepadOptions, // --line L --column C0 file
    PlusLineOnly,    // +L file
    NotepadPlusPlus, // -nL -cC file
};

struct KnownEditor {
    std::initializer_list<const char*> names; // program names, and desktop entry ids
    PlaceForm form;
};

// Each editor's option as its own manual or source gives it.
const std::array knownEditors{
    KnownEditor{{"kate", "org.kde.kate"}, PlaceForm::KateOptions},
    KnownEditor{{"code", "code-insiders", "code-oss", "codium", "vscodium", "com.visualstudio.code",
                 "com.vscodium.codium"},
                PlaceForm::VsCodeGoto},
    KnownEditor{{"gedit", "org.gnome.gedit"}, PlaceForm::PlusBeforeFile},
    KnownEditor{{"gnome-text-editor", "org.gnome.texteditor"}, PlaceForm::PlusAfterFile},
    KnownEditor{{"geany", "org.geany.geany"}, PlaceForm::GeanyOptions},
    KnownEditor{{"subl", "sublime_text", "sublime-text", "com.sublimetext.three"},
                PlaceForm::FileSuffix},
    KnownEditor{{"mousepad", "org.xfce.mousepad"}, PlaceForm::MousepadOptions},
    KnownEditor{{"pluma", "xed", "org.x.editor", "org.mate.pluma"}, PlaceForm::PlusLineOnly},
    KnownEditor{{"emacs", "emacsclient", "emacs-gtk", "emacs-lucid", "emacs-nox", "runemacs",
                 "org.gnu.emacs"},
                PlaceForm::PlusBeforeFile},
    KnownEditor{{"notepad++", "org.notepad_plus_plus"}, PlaceForm::NotepadPlusPlus},
};

// "C:\Program Files\Notepad++\notepad++.exe" and "/usr/bin/kate" alike: the name, in lower
// case, without ".exe" or ".desktop".
QString editorName(const QString& program) {
    QString name = program.section(u'/', -1).section(u'\\', -1).toLower();
    for (const QLatin1String suffix : {QLatin1String(".exe"), QLatin1String(".desktop")}) {
        if (name.endsWith(suffix))
            name.chop(suffix.size());
    }
    return name;
}

const KnownEditor* knownEditorNamed(const QString& program) {
    const QString name = editorName(program);
    for (const KnownEditor& editor : knownEditors) {
        for (const char* each : editor.names) {
            if (name == QLatin1String(each))
                return &editor;
        }
    }
    return nullptr;
}

QStringList placeArguments(PlaceForm form, const QString& file, int line, int column) {
    const QString l = QString::number(line);
    const QString c = QString::number(column);
    const QString c0 = QString::number(column - 1);
    const bool withColumn = column > 0;
    switch (form) {
    case PlaceForm::KateOptions:
        return withColumn ? QStringList{"--line", l, "--column", c, file}
                          : QStringList{"--line", l, file};
    case PlaceForm::VsCodeGoto:
        return {"--goto", file + u':' + l + (withColumn ? u':' + c : QString())};
    case PlaceForm::PlusBeforeFile:
        return {u'+' + l + (withColumn ? u':' + c : QString()), file};
    case PlaceForm::PlusAfterFile:
        return {file, u'+' + l + (withColumn ? u':' + c : QString())};
    case PlaceForm::GeanyOptions:
    case PlaceForm::MousepadOptions:
        return withColumn ? QStringList{"--line", l, "--column", c0, file}
                          : QStringList{"--line", l, file};
    case PlaceForm::FileSuffix:
        return {file + u':' + l + (withColumn ? u':' + c : QString())};
    case PlaceForm::PlusLineOnly:
        return {u'+' + l, file};
    case PlaceForm::NotepadPlusPlus:
        return withColumn ? QStringList{"-n" + l, "-c" + c, file} : QStringList{"-n" + l, file};
    }
    return {file};
}

// Whether QProcess::splitCommand would leave a quote open: it reads `"` as a quote mark, and
// three in a row as one literal quote.
bool quotesAreBalanced(const QString& command) {
    bool inQuote = false;
    int quotes = 0;
    for (const QChar c : command) {
        if (c == u'"') {
            if (++quotes == 3)
                quotes = 0;
            continue;
        }
        if (quotes == 1)
            inQuote = !inQuote;
        quotes = 0;
    }
    if (quotes == 1)
        inQuote = !inQuote;
    return !inQuote;
}

struct TemplatePlace {
    QString file;
    QString line;
    QString column;
    QString column0;
};

// `word` with each {file}, {line}, {column} and {column0} replaced, in one pass, so that a
// file name holding "{line}" stays as it is.
QString substituted(const QString& word, const TemplatePlace& place, bool* usedFile) {
    QString result;
    for (qsizetype i = 0; i < word.size();) {
        const QStringView rest = QStringView(word).mid(i);
        if (rest.startsWith(QLatin1String("{file}"))) {
            result += place.file;
            *usedFile = true;
            i += 6;
        } else if (rest.startsWith(QLatin1String("{line}"))) {
            result += place.line;
            i += 6;
        } else if (rest.startsWith(QLatin1String("{column}"))) {
            result += place.column;
            i += 8;
        } else if (rest.startsWith(QLatin1String("{column0}"))) {
            result += place.column0;
            i += 9;
        } else {
            result += word.at(i++);
        }
    }
    return result;
}

QString readText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLocal8Bit(bytes) : text;
}

const char editorFileHeader[] =
    "# The editor that opens the place of a compiler error, as one command line below.\n"
    "# {file} stands for the file, {line} for its line and {column} for its column ({column0}:\n"
    "# counted from 0, for editors that count so); words in double quotes are one word, and no\n"
    "# shell is involved. Without {file} the file comes last.\n"
    "# Examples:  kate --line {line} --column {column} {file}\n"
    "#            code --goto {file}:{line}:{column}\n"
    "#            geany --line {line} --column {column0} {file}\n"
    "# No command (or no such file): the desktop's default application for the file.\n";

// A program named without a folder is looked up on PATH, as QProcess does.
QString findProgram(const QString& program) {
    if (program.contains(u'/') || program.contains(u'\\'))
        return QFileInfo(program).isFile() ? program : QString();
    return QStandardPaths::findExecutable(program);
}

} // namespace

EditorCommand editorCommandFor(const QString& editorProgram, const QString& file, int line,
                               int column) {
    const KnownEditor* editor = knownEditorNamed(editorProgram);
    if (!editor || line <= 0)
        return {editorProgram, {file}, editor != nullptr};
    return {editorProgram, placeArguments(editor->form, file, line, column)};
}

bool isKnownEditor(const QString& editorProgram) {
    return knownEditorNamed(editorProgram) != nullptr;
}

std::optional<EditorCommand> editorCommandFromTemplate(const QString& commandTemplate,
                                                       const QString& file, int line, int column,
                                                       QString* whyNot) {
    const QString why = [&] {
        if (commandTemplate.trimmed().isEmpty())
            return QStringLiteral("The editor command is empty.");
        if (!quotesAreBalanced(commandTemplate))
            return QStringLiteral("The editor command \"%1\" has a double quote that is not "
                                  "closed.")
                .arg(commandTemplate);
        return QString();
    }();
    if (!why.isEmpty()) {
        if (whyNot)
            *whyNot = why;
        return std::nullopt;
    }
    const TemplatePlace place{file, QString::number(std::max(line, 1)),
                              QString::number(std::max(column, 1)),
                              QString::number(std::max(column, 1) - 1)};
    const QStringList templateWords = QProcess::splitCommand(commandTemplate);
    // The first word is the program: never nothing, and never the file itself, which would
    // then run as a program (a source with its x bit, as FAT and NTFS disks give).
    bool programIsFile = false;
    const QString program = templateWords.isEmpty()
                                ? QString()
                                : substituted(templateWords.first(), place, &programIsFile);
    if (program.trimmed().isEmpty() || programIsFile) {
        if (whyNot)
            *whyNot = QStringLiteral("The editor command \"%1\" does not begin with the editor's "
                                     "program.")
                          .arg(commandTemplate);
        return std::nullopt;
    }
    bool usedFile = false;
    QStringList arguments;
    for (const QString& word : templateWords.mid(1))
        arguments << substituted(word, place, &usedFile);
    if (!usedFile)
        arguments << file;
    return EditorCommand{program, arguments};
}

QString editorSettingsPathBeside(const QString& cfgPath) {
    return QFileInfo(cfgPath).dir().filePath(QStringLiteral("editor.cfg"));
}

QString loadEditorCommand(const QString& path, QString* whyNot) {
    // Read as the settings file is: never waiting on a named pipe or a device.
    GuardedFile file(path);
    QString why;
    // The file is a few lines; anything past a sane size is not one.
    const std::optional<QByteArray> bytes = file.read(64 * 1024, &why);
    if (!bytes) {
        if (whyNot && why != QLatin1String(fileMissing))
            *whyNot = QStringLiteral("Cannot read the editor command from \"%1\": %2.")
                          .arg(QDir::toNativeSeparators(path), why);
        return {};
    }
    const QString text = readText(*bytes);
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
            return trimmed;
    }
    return {};
}

std::optional<QString> saveEditorCommand(const QString& path, const QString& commandTemplate) {
    const QString command = commandTemplate.trimmed();
    if (command.contains(u'\n') || command.contains(u'\r'))
        return QStringLiteral("The editor command must be one line.");
    if (command.startsWith(u'#'))
        return QStringLiteral("The editor command cannot begin with \"#\", which marks a comment "
                              "in \"%1\".")
            .arg(QDir::toNativeSeparators(path));
    QByteArray content = editorFileHeader;
    if (!command.isEmpty())
        content += command.toUtf8() + '\n';
    // As bcc.cfg is written: whole or not at all, the file's owner, mode and links kept.
    GuardedFile file(path);
    QString why;
    if (!file.write(content, &why))
        return QStringLiteral("Cannot save the editor command in \"%1\": %2.")
            .arg(QDir::toNativeSeparators(path), why);
    return std::nullopt;
}

std::optional<QString> openInEditor(const QString& file, int line, int column,
                                    const QString& editorSettingsPath) {
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("Cannot open \"%1\" in an editor: there is no such file.")
            .arg(QDir::toNativeSeparators(file));
    if (info.isDir())
        return QStringLiteral("Cannot open \"%1\" in an editor: it is a folder.")
            .arg(QDir::toNativeSeparators(file));
    // An absolute path never looks like an editor's option.
    const QString path = QDir::toNativeSeparators(info.absoluteFilePath());

    QString unreadable;
    const QString commandTemplate = editorSettingsPath.isEmpty()
                                        ? QString()
                                        : loadEditorCommand(editorSettingsPath, &unreadable);
    if (!unreadable.isEmpty())
        return unreadable;
    QString whyNot;
    std::optional<EditorCommand> command;
    if (!commandTemplate.isEmpty()) {
        command = editorCommandFromTemplate(commandTemplate, path, line, column, &whyNot);
        if (!command)
            return whyNot + QStringLiteral(" (from \"%1\")")
                                .arg(QDir::toNativeSeparators(editorSettingsPath));
    } else {
        command = defaultEditorCommand(path, line, column, &whyNot);
        if (!command)
            return whyNot;
    }

    const QString program = findProgram(command->program);
    if (program.isEmpty())
        return QStringLiteral("Cannot open \"%1\": the editor \"%2\" is not installed or not "
                              "found.")
            .arg(QDir::toNativeSeparators(path), command->program);
    if (const std::optional<QString> failure =
            startProgram(program, command->arguments, info.absolutePath()))
        return QStringLiteral("Cannot start the editor: %1").arg(*failure);

    // An editor that cannot be told the line opens the file at its start: said once for each.
    static QStringList toldNoPlace;
    if (command->toldThePlace || line <= 0 || toldNoPlace.contains(program))
        return std::nullopt;
    toldNoPlace << program;
    return QStringLiteral("\"%1\" opens the file at its start: it cannot be told the line. An "
                          "editor that can opens it at line %2 when its command is set in the "
                          "Editor field (kept in \"%3\"), such as:\n%4")
        .arg(QFileInfo(program).fileName())
        .arg(line)
        .arg(QDir::toNativeSeparators(editorSettingsPath), editorCommandExamples());
}
