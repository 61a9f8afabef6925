/*
 * Puts the editor files compiled into the program into the user's own folders and reports what
 * became of each. A list pairs every resource with its target; for each pair, the content already
 * there is compared with the program's copy and with the hashes of shipped versions, which decides
 * whether to write, and the outcome becomes a line of the report. The MIME package needs a further
 * step, as the desktop reads a database built from it. Resources must be registered before the
 * first is read. A failed file does not stop the others; it only makes the final result false.
 */
#include "editor_files.h"

#include "user_folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

// The resource file lives in a static library, whose registration the linker would drop
// without this reference.
static void registerResources() {
    // The macro cannot be used inside a namespace, so this function stands outside the unnamed
    // one.
    Q_INIT_RESOURCE(resources);
}

namespace {

struct EditorFile {
    // Also the name that versions.sha256 lists the file under, so the two must stay the same.
    QString resource; // below :/editors/
    QString target;
    // What a user who keeps a file of their own can do instead; empty: nothing more to say.
    QString insteadOfOurs{};
};

QList<EditorFile> editorFiles() {
    const QString vim = QDir(QDir::homePath()).filePath(QStringLiteral(".vim"));
    const QString data = userDataFolder();
    const QString neovim = QDir(data).filePath(QStringLiteral("nvim/site"));
    const QString geany = QDir(userConfigFolder()).filePath(QStringLiteral("geany"));
    QList<EditorFile> files;
    // Both editors take the same three files, which makes six entries: vim/syntax/blitzbasic.vim,
    // for one, goes to ~/.vim/syntax/blitzbasic.vim and to nvim/site/syntax/blitzbasic.vim in the
    // data folder.
    for (const QString& runtime : {vim, neovim}) {
        for (const char* kind : {"ftdetect", "syntax", "ftplugin"}) {
            const QString name = QStringLiteral("%1/blitzbasic.vim").arg(QLatin1String(kind));
            files.append({QStringLiteral("vim/") + name, QDir(runtime).filePath(name)});
        }
    }
    files.append({QStringLiteral("kate/blitzbasic.xml"),
                  QDir(data).filePath(QStringLiteral("org.kde.syntax-highlighting/syntax/"
                                                     "blitzbasic.xml"))});
    files.append({QStringLiteral("geany/filetypes.BlitzBasic.conf"),
                  QDir(geany).filePath(QStringLiteral("filedefs/filetypes.BlitzBasic.conf"))});
    files.append({QStringLiteral("geany/filetype_extensions.conf"),
                  QDir(geany).filePath(QStringLiteral("filetype_extensions.conf")),
                  QStringLiteral("add the line \"BlitzBasic=*.bb;\" to its [Extensions] "
                                 "section for Geany to open *.bb as Blitz BASIC")});
    files.append({QStringLiteral("mime/zandrell-blitzbasic.xml"),
                  QDir(data).filePath(QStringLiteral("mime/packages/zandrell-blitzbasic.xml"))});
    return files;
}

// Empty when the resource cannot be opened: place() then fails for that file, and an unreadable
// version list makes it keep any file that differs.
QByteArray resourceContent(const QString& name) {
    QFile file(QStringLiteral(":/editors/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lower-case hexadecimal, as sha256sum writes it, since the hashes are compared byte for byte.
QByteArray sha256Of(const QByteArray& content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// Every version of the files that the program has shipped, as versions.sha256 lists them:
// "HASH  NAME" lines, in the form sha256sum writes.
QSet<QByteArray> shippedVersionsOf(const QString& name) {
    QSet<QByteArray> hashes;
    for (const QByteArray& line : resourceContent(QStringLiteral("versions.sha256")).split('\n')) {
        // simplified() folds the two spaces between hash and name into one, so a proper line gives
        // exactly two fields; a blank line gives one and is passed over.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 2 && !line.startsWith('#') && fields.at(1) == name.toUtf8())
            hashes.insert(fields.at(0));
    }
    return hashes;
}

// Only Failed makes the whole run fail; Kept respects the user's file and counts as done.
enum class Outcome { Written, Updated, UpToDate, Kept, Failed };

Outcome place(const EditorFile& file, QString* error) {
    const QByteArray ours = resourceContent(file.resource);
    if (ours.isEmpty()) {
        *error = QStringLiteral("this build of the program lacks its copy, %1").arg(file.resource);
        return Outcome::Failed;
    }
    const QFileInfo target(file.target);
    bool earlierOfOurs = false;
    // exists() is false for a link whose target is gone, so isSymLink() catches it; such a link
    // then fails the isFile() test below and is reported, not replaced.
    if (target.exists() || target.isSymLink()) {
        QFile existing(file.target);
        if (!target.isFile() || !existing.open(QIODevice::ReadOnly)) {
            *error = target.isFile() ? existing.errorString()
                                     : QStringLiteral("something other than a file is there");
            return Outcome::Failed;
        }
        const QByteArray content = existing.readAll();
        if (content == ours)
            return Outcome::UpToDate;
        // Content that matches no shipped hash was changed by the user or never came from the
        // program, so it is left alone.
        if (!shippedVersionsOf(file.resource).contains(sha256Of(content)))
            return Outcome::Kept;
        earlierOfOurs = true;
    }
    QSaveFile save(file.target);
    // The folder must be there before open(), because QSaveFile makes its temporary file beside
    // the target. The target is replaced only at commit(), so a failed write leaves the earlier
    // file whole.
    if (!QDir().mkpath(target.path())) {
        *error = QStringLiteral("cannot make the folder %1").arg(target.path());
        return Outcome::Failed;
    }
    if (!save.open(QIODevice::WriteOnly) || save.write(ours) != ours.size() || !save.commit()) {
        *error = save.errorString();
        return Outcome::Failed;
    }
    return earlierOfOurs ? Outcome::Updated : Outcome::Written;
}

QString saidOf(const EditorFile& file, Outcome outcome, const QString& error) {
    switch (outcome) {
    case Outcome::Written:
        return QStringLiteral("Wrote %1").arg(file.target);
    case Outcome::Updated:
        return QStringLiteral("Updated %1, which held an earlier version of Zandrell's")
            .arg(file.target);
    case Outcome::UpToDate:
        return QStringLiteral("%1 is up to date").arg(file.target);
    case Outcome::Kept:
        return QStringLiteral("Kept %1: it differs from Zandrell's, changed or your own; %2")
            .arg(file.target, file.insteadOfOurs.isEmpty()
                                  ? QStringLiteral("delete it and run this again to have "
                                                   "Zandrell's")
                                  : file.insteadOfOurs);
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("Cannot write %1: %2").arg(file.target, error);
}

// The desktop reads MIME types from the database that update-mime-database makes of the
// packages folder, not from the packages themselves.
bool updateMimeDatabase(const QString& packageFile, QString* said) {
    // For ~/.local/share/mime/packages/zandrell-blitzbasic.xml this is
    // ~/.local/share/mime/packages/.., which cleanPath shortens to ~/.local/share/mime, the folder
    // the tool expects.
    const QString mimeFolder = QFileInfo(packageFile).dir().absoluteFilePath(QStringLiteral(".."));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) {
        *said = QStringLiteral("update-mime-database was not found (Debian's package "
                               "shared-mime-info has it): the desktop knows the type "
                               "text/x-blitzbasic once it has run on %1")
                    .arg(QDir::cleanPath(mimeFolder));
        // A missing tool is no failure: the package is in place, and the message says what remains
        // to be run.
        return true;
    }
    QProcess update;
    update.setProcessChannelMode(QProcess::MergedChannels);
    update.start(tool, {QDir::cleanPath(mimeFolder)});
    // waitForFinished is also false when the tool could not start or took over 60 seconds. The
    // exit code means something only after a normal exit, so that is tested first.
    if (!update.waitForFinished(60000) || update.exitStatus() != QProcess::NormalExit ||
        update.exitCode() != 0) {
        *said = QStringLiteral("update-mime-database %1 failed: %2")
                    .arg(QDir::cleanPath(mimeFolder),
                         QString::fromLocal8Bit(update.readAll()).trimmed());
        return false;
    }
    *said = QStringLiteral("Updated the MIME database in %1: *.bb is text/x-blitzbasic")
                .arg(QDir::cleanPath(mimeFolder));
    return true;
}

} // namespace

bool writeEditorFiles(QString* report) {
    registerResources();
    QStringList said;
    bool allDone = true;
    for (const EditorFile& file : editorFiles()) {
        QString error;
        const Outcome outcome = place(file, &error);
        said << saidOf(file, outcome, error);
        allDone = allDone && outcome != Outcome::Failed;
        // An up-to-date package goes through this too, so running the command again makes up for a
        // database update that failed or lacked its tool before.
        if (file.resource.startsWith(QStringLiteral("mime/")) && outcome != Outcome::Kept &&
            outcome != Outcome::Failed) {
            QString updated;
            // The call stands left of && so that it runs even when an earlier file has failed.
            allDone = updateMimeDatabase(file.target, &updated) && allDone;
            said << updated;
        }
    }
    said << QStringLiteral("From their next start, vim, Neovim, Kate, KWrite, KDevelop and Geany "
                           "open *.bb files as Blitz BASIC; vim and Neovim still open BitBake "
                           "recipes as BitBake (the README says where the others cannot).");
    *report = said.join(u'\n');
    return allDone;
}
