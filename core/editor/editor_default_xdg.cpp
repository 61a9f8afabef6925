// The desktop's default application for a file, found as `xdg-mime query default` finds it
// (mimeapps.list and desktop entries as freedesktop.org desktops lay them out), read with a few
// lines of code: QSettings reads neither file's syntax faithfully.

#include "editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// One file of "[Group]" headers and "Key=Value" lines; a group's first value of a key counts.
using KeyFile = QHash<QString, QHash<QString, QString>>;

KeyFile readKeyFile(const QString& path) {
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    // Such files are small; a huge one is not one of them.
    const QByteArray bytes = file.read(4 * 1024 * 1024);
    QString group;
    for (const QString& rawLine : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || group.isEmpty())
            continue;
        const QString key = line.left(equals).trimmed();
        QHash<QString, QString>& values = groups[group];
        if (!values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// A value of type string: \s \n \t \r \\ stand for their characters.
QString unescaped(const QString& value) {
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == u's')
            result += u' ';
        else if (next == u'n')
            result += u'\n';
        else if (next == u't')
            result += u'\t';
        else if (next == u'r')
            result += u'\r';
        else if (next == u'\\')
            result += u'\\';
        else {
            result += c;
            result += next;
        }
    }
    return result;
}

// A list value: "a.desktop;b.desktop;".
QStringList listValue(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u';')) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

// One word of an Exec key: literal text and field codes ("%f") in their order.
struct ExecPiece {
    QString text;    // literal text, when `code` is null
    QChar code = {}; // the field code's letter
};
using ExecWord = QList<ExecPiece>;

// The words of an Exec key, split at blanks outside double quotes (inside them a backslash
// takes ", `, $ and \ literally), with their field codes where they stand; "%%" is a percent
// sign. A flatpak's file-forwarding marks go.
QList<ExecWord> execWords(const QString& exec) {
    QList<ExecWord> words;
    ExecWord word;
    QString literal;
    bool inWord = false;
    bool inQuote = false;
    const QString value = unescaped(exec);
    const auto endLiteral = [&] {
        if (!literal.isEmpty())
            word.append({literal, {}});
        literal.clear();
    };
    const auto finish = [&] {
        endLiteral();
        const bool forwardingMark =
            word.size() == 1 && word.first().code.isNull() &&
            (word.first().text == QLatin1String("@@u") || word.first().text == QLatin1String("@@"));
        if (inWord && !word.isEmpty() && !forwardingMark)
            words << word;
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (inQuote) {
            if (c == u'"')
                inQuote = false;
            else if (c == u'\\' && i + 1 < value.size())
                literal += value.at(++i);
            else
                literal += c;
        } else if (c == u'"') {
            inQuote = inWord = true;
        } else if (c == u' ' || c == u'\t') {
            finish();
        } else if (c == u'%' && i + 1 < value.size()) {
            inWord = true;
            const QChar code = value.at(++i);
            if (code == u'%') {
                literal += u'%';
            } else {
                endLiteral();
                word.append({{}, code});
            }
        } else {
            inWord = true;
            literal += c;
        }
    }
    finish();
    return words;
}

bool isFileCode(QChar code) {
    return code == u'f' || code == u'F' || code == u'u' || code == u'U';
}

// What a desktop entry and the file make of its Exec words, as the Desktop Entry rules say: a
// file code that is a word of its own becomes the file with the place arguments the editor
// takes (`place`, the file among them); one inside a word becomes the file there; without any
// the place arguments come last. %i is the icon option, %c the name, %k the entry's file;
// the deprecated codes are dropped.
QStringList expandedExec(const QList<ExecWord>& words, const QString& file,
                         const QStringList& place, const QHash<QString, QString>& entry,
                         const QString& entryFile) {
    QStringList expanded;
    bool fileGiven = false;
    for (const ExecWord& word : words) {
        if (word.size() == 1 && isFileCode(word.first().code)) {
            if (!fileGiven)
                expanded << place;
            fileGiven = true;
            continue;
        }
        if (word.size() == 1 && word.first().code == u'i') {
            const QString icon = unescaped(entry.value(QStringLiteral("Icon")));
            if (!icon.isEmpty())
                expanded << QStringLiteral("--icon") << icon;
            continue;
        }
        QString text;
        bool onlyCodes = true;
        for (const ExecPiece& piece : word) {
            if (piece.code.isNull()) {
                text += piece.text;
                onlyCodes = false;
            } else if (isFileCode(piece.code)) {
                text += file;
                fileGiven = true;
                onlyCodes = false;
            } else if (piece.code == u'c') {
                text += unescaped(entry.value(QStringLiteral("Name")));
                onlyCodes = false;
            } else if (piece.code == u'k') {
                text += entryFile;
                onlyCodes = false;
            }
        }
        // A word of dropped codes alone is no word at all.
        if (!onlyCodes)
            expanded << text;
    }
    if (!fileGiven)
        expanded << place;
    return expanded;
}

QString absolutePathOr(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QStringList absolutePathsOr(const char* variable, const QStringList& fallback) {
    QStringList paths;
    for (const QString& path : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(path))
            paths << path;
    }
    return paths.isEmpty() ? fallback : paths;
}

struct XdgFolders {
    QStringList mimeappsLists;       // in the order they count
    QStringList applicationsFolders; // where desktop entries are
};

XdgFolders xdgFolders() {
    const QString home = QDir::homePath();
    const QString configHome = absolutePathOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    const QStringList configDirs = absolutePathsOr("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    const QString dataHome =
        absolutePathOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QStringList dataDirs = absolutePathsOr(
        "XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});

    XdgFolders folders;
    folders.applicationsFolders << dataHome + QStringLiteral("/applications");
    for (const QString& dir : dataDirs)
        folders.applicationsFolders << dir + QStringLiteral("/applications");

    QStringList desktops;
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    const QStringList listFolders =
        QStringList{configHome} + configDirs + folders.applicationsFolders;
    for (const QString& folder : listFolders) {
        for (const QString& desktop : desktops)
            folders.mimeappsLists << folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        folders.mimeappsLists << folder + QStringLiteral("/mimeapps.list");
    }
    return folders;
}

// The file of desktop entry `id`; "kde-kate.desktop" may also be "kde/kate.desktop".
QString desktopEntryFile(const QString& id, const QStringList& applicationsFolders) {
    QStringList relativePaths{id};
    QString path = id;
    for (qsizetype dash = path.indexOf(u'-'); dash >= 0; dash = path.indexOf(u'-', dash + 1)) {
        path[dash] = u'/';
        relativePaths << path;
    }
    for (const QString& folder : applicationsFolders) {
        for (const QString& relative : relativePaths) {
            const QString file = folder + u'/' + relative;
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return {};
}

struct Application {
    QString id;
    QString file;                  // the desktop entry
    QHash<QString, QString> entry; // its keys
    QList<ExecWord> exec;          // its Exec key's words, the program first
};

// The application that desktop entry `id` starts, when it is installed and can start.
std::optional<Application> installedApplication(const QString& id,
                                                const QStringList& applicationsFolders) {
    const QString file = desktopEntryFile(id, applicationsFolders);
    if (file.isEmpty())
        return std::nullopt;
    const QHash<QString, QString> entry = readKeyFile(file).value(QStringLiteral("Desktop Entry"));
    const QString type = entry.value(QStringLiteral("Type"), QStringLiteral("Application"));
    if (type != QLatin1String("Application") ||
        entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    const QString tryExec = unescaped(entry.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() &&
        (QDir::isAbsolutePath(tryExec) ? !QFileInfo(tryExec).isExecutable()
                                       : QStandardPaths::findExecutable(tryExec).isEmpty()))
        return std::nullopt;
    const QList<ExecWord> exec = execWords(entry.value(QStringLiteral("Exec")));
    // The program is a plain word: a field code cannot name it.
    if (exec.isEmpty() || exec.first().size() != 1 || !exec.first().first().code.isNull())
        return std::nullopt;
    return Application{id, file, entry, exec};
}

// The default application for one MIME type: the first installed one among the defaults of
// the lists in their order, else among the added associations (less those removed by a list
// that counts as much or more), else among the entries that name the type themselves.
std::optional<Application> defaultApplicationFor(const QString& mimeType,
                                                 const XdgFolders& folders) {
    QList<KeyFile> lists;
    for (const QString& path : folders.mimeappsLists)
        lists << readKeyFile(path);

    for (const KeyFile& list : lists) {
        const QString value = list.value(QStringLiteral("Default Applications")).value(mimeType);
        for (const QString& id : listValue(value)) {
            if (auto application = installedApplication(id, folders.applicationsFolders))
                return application;
        }
    }

    QStringList removed;
    auto firstAssociated = [&](const QStringList& ids) -> std::optional<Application> {
        for (const QString& id : ids) {
            if (removed.contains(id))
                continue;
            if (auto application = installedApplication(id, folders.applicationsFolders))
                return application;
        }
        return std::nullopt;
    };
    for (const KeyFile& list : lists) {
        removed << listValue(list.value(QStringLiteral("Removed Associations")).value(mimeType));
        const QString added = list.value(QStringLiteral("Added Associations")).value(mimeType);
        if (auto application = firstAssociated(listValue(added)))
            return application;
    }
    for (const QString& folder : folders.applicationsFolders) {
        const QString cached = readKeyFile(folder + QStringLiteral("/mimeinfo.cache"))
                                   .value(QStringLiteral("MIME Cache"))
                                   .value(mimeType);
        if (auto application = firstAssociated(listValue(cached)))
            return application;
    }
    return std::nullopt;
}

// A terminal program (vim, nano) runs in the user's terminal: $TERMINAL where it names one,
// else the system's choice, x-terminal-emulator; both take the command after "-e".
std::optional<EditorCommand> inTerminal(const EditorCommand& command, const QString& id,
                                        QString* whyNot) {
    QStringList terminal = QProcess::splitCommand(qEnvironmentVariable("TERMINAL"));
    if (terminal.isEmpty() || QStandardPaths::findExecutable(terminal.first()).isEmpty())
        terminal = QStringList{QStringLiteral("x-terminal-emulator")};
    if (QStandardPaths::findExecutable(terminal.first()).isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("The desktop's editor for this file (%1) runs in a terminal, "
                                     "and no terminal was found: set TERMINAL to one, install "
                                     "one, or set an editor command in the output window.")
                          .arg(id);
        return std::nullopt;
    }
    EditorCommand inTerminal{terminal.takeFirst(),
                             terminal + QStringList{QStringLiteral("-e"), command.program} +
                                 command.arguments};
    inTerminal.toldThePlace = command.toldThePlace;
    return inTerminal;
}

} // namespace

std::optional<EditorCommand> defaultEditorCommand(const QString& file, int line, int column,
                                                  QString* whyNot) {
    // The file's own type first, then the types it is a kind of; a source file is text.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    QStringList mimeTypes;
    if (type.isValid() && !type.isDefault())
        mimeTypes << type.name() << type.allAncestors();
    if (!mimeTypes.contains(QLatin1String("text/plain")))
        mimeTypes << QStringLiteral("text/plain");

    const XdgFolders folders = xdgFolders();
    for (const QString& mimeType : mimeTypes) {
        const std::optional<Application> application = defaultApplicationFor(mimeType, folders);
        if (!application)
            continue;
        const QString program = application->exec.first().first().text;
        // The program's name tells the editor; a wrapper (flatpak, env) leaves the entry's id.
        const QString id =
            application->id.chopped(application->id.endsWith(QLatin1String(".desktop")) ? 8 : 0);
        const QString editor = isKnownEditor(program) || !isKnownEditor(id) ? program : id;
        const QStringList arguments = expandedExec(
            application->exec.mid(1), file, editorCommandFor(editor, file, line, column).arguments,
            application->entry, application->file);
        EditorCommand command{program, arguments};
        command.toldThePlace = isKnownEditor(editor);
        if (application->entry.value(QStringLiteral("Terminal")) == QLatin1String("true"))
            return inTerminal(command, application->id, whyNot);
        return command;
    }
    if (whyNot)
        *whyNot = QStringLiteral("No application opens \"%1\" (%2) on this desktop: make a text "
                                 "editor the default one for text files, or set an editor "
                                 "command in the output window.")
                      .arg(QFileInfo(file).fileName(), mimeTypes.join(QStringLiteral(", ")));
    return std::nullopt;
}

QString editorCommandExamples() {
    return QStringLiteral("kate --line {line} --column {column} {file}\n"
                          "code --goto {file}:{line}:{column}\n"
                          "geany --line {line} --column {column0} {file}");
}
