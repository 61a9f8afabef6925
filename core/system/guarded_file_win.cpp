#include "guarded_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <io.h>
#include <windows.h>

// Windows keeps a folder from being moved while a file in it is open: the file is reached by
// its path. Named pipes and other devices have paths too ("\\.\pipe\name"), and a read of
// one may wait for ever (the launcher's own pipe would answer only once the read is over).

namespace {

// A path into the system's device namespaces ("\\.\", "\\?\", "\??\") other than a
// drive path or a share written that way, or a share named "pipe" or "mailslot" on any
// machine (this one too, as "\\localhost\pipe\name").
bool reachesADevice(const QString& typed) {
    QString path = QDir::toNativeSeparators(typed);
    const auto isDrivePath = [](QStringView rest) {
        return rest.size() >= 3 && rest.at(0).isLetter() && rest.at(0).unicode() < 128 &&
               rest.at(1) == u':' && rest.at(2) == u'\\';
    };
    for (const QString& prefix :
         {QStringLiteral("\\\\.\\"), QStringLiteral("\\\\?\\"), QStringLiteral("\\??\\")}) {
        if (!path.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(path).mid(prefix.size());
        if (isDrivePath(rest))
            return false;
        if (!rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
            return true;
        path = QStringLiteral("\\\\") + rest.mid(4).toString();
        break;
    }
    if (!path.startsWith(QLatin1String("\\\\")))
        return false;
    const QString share = path.mid(2).section(u'\\', 1, 1);
    return share.compare(QLatin1String("pipe"), Qt::CaseInsensitive) == 0 ||
           share.compare(QLatin1String("mailslot"), Qt::CaseInsensitive) == 0;
}

} // namespace

GuardedFile::GuardedFile(QString path)
    : path_(std::move(path)) {}

GuardedFile::~GuardedFile() = default;

std::optional<QByteArray> GuardedFile::read(qsizetype limit, QString* error) {
    const QFileInfo info(path_);
    if (reachesADevice(path_) || (info.exists() && !info.isFile())) {
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = info.exists() ? file.errorString() : QString::fromLatin1(fileMissing);
        return std::nullopt;
    }
    // Wherever a path led (a link to a device, a name the rule above does not know), what
    // was opened tells.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != FILE_TYPE_DISK) {
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    QByteArray content = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return content;
}

bool GuardedFile::write(const QByteArray& content, QString* error) {
    // A file the user made read-only stays as it is, even for an administrator.
    const QFileInfo existing(path_);
    if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner)) {
        if (error)
            *error = QStringLiteral("the file is read-only");
        return false;
    }
    QSaveFile file(path_);
    // Where the folder takes no new file but the file itself is writable, rewrite in place.
    file.setDirectWriteFallback(true);
    // Unbuffered, so that a short write (disk full) is seen before commit(); writing on after
    // one makes the system say why.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qint64 written = 0; ok && written < content.size();) {
        const qint64 count = file.write(content.constData() + written, content.size() - written);
        ok = count > 0;
        written += count;
    }
    ok = ok && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool GuardedFile::writeOwn(const QByteArray& content, QString* error) {
    // Only the file made here is replaced; another one of that name is left alone.
    const QFileInfo existing(path_);
    if ((existing.exists() || existing.isSymLink()) && madeIdentity_.isEmpty()) {
        if (error)
            *error = QString::fromLatin1(fileTaken);
        return false;
    }
    if (!existing.exists()) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(content) != content.size() || !file.flush()) {
            if (error)
                *error = file.errorString();
            file.remove();
            return false;
        }
        madeIdentity_ = "made";
        return true;
    }
    return write(content, error);
}
