// The desktop's default application for a file, found as `xdg-mime query default` finds it
// (mimeapps.list and desktop entries as freedesktop.org desktops lay them out), read with a few
// lines of code: QSettings reads neither file's syntax faithfully.

#include "editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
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

// The program and arguments of an Exec key: words split at blanks outside double quotes
// (inside them a backslash takes ", `, $ and \ literally), the field codes (%f %F %u %U and
// the others) removed, "%%" a percent sign. A flatpak's file-forwarding marks go too.
QStringList execWords(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool inQuote = false;
    const QString value = unescaped(exec);
    auto finish = [&] {
        if (inWord) {
            if (word != QLatin1String("@@u") && word != QLatin1String("@@") && !word.isEmpty())
                words << word;
        }
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (inQuote) {
            if (c == u'"')
                inQuote = false;
            else if (c == u'\\' && i + 1 < value.size())
                word += value.at(++i);
            else
                word += c;
        } else if (c == u'"') {
            inQuote = inWord = true;
        } else if (c == u' ' || c == u'\t') {
            finish();
        } else if (c == u'%' && i + 1 < value.size()) {
            inWord = true;
            if (value.at(++i) == u'%')
                word += u'%';
        } else {
            inWord = true;
            word += c;
        }
    }
    finish();
    return words;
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
    QStringList command; // the Exec key's words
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
    const QStringList command = execWords(entry.value(QStringLiteral("Exec")));
    if (command.isEmpty())
        return std::nullopt;
    return Application{id, command};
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
        QStringList words = application->command;
        const QString program = words.takeFirst();
        // The program's name tells the editor; a wrapper (flatpak, env) leaves the entry's id.
        const QString id =
            application->id.chopped(application->id.endsWith(QLatin1String(".desktop")) ? 8 : 0);
        const QString editor = isKnownEditor(program) || !isKnownEditor(id) ? program : id;
        return EditorCommand{program,
                             words + editorCommandFor(editor, file, line, column).arguments};
    }
    if (whyNot)
        *whyNot = QStringLiteral("No application opens \"%1\" (%2) on this desktop: make a text "
                                 "editor the default one for text files, or set an editor "
                                 "command in the output window.")
                      .arg(QFileInfo(file).fileName(), mimeTypes.join(QStringLiteral(", ")));
    return std::nullopt;
}
