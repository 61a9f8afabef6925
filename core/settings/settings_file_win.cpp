#include "settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Windows keeps a folder from being moved while a file in it is open, and has no named pipes
// in the file system: the file is reached by its path.

SettingsFile::SettingsFile(QString path)
    : path_(std::move(path)) {}

SettingsFile::~SettingsFile() = default;

std::optional<QByteArray> SettingsFile::read(qsizetype limit, QString* error) {
    const QFileInfo info(path_);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("it is not a regular file");
        return std::nullopt;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = info.exists() ? file.errorString() : QString::fromLatin1(settingsFileMissing);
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

bool SettingsFile::write(const QByteArray& content, QString* error) {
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

bool SettingsFile::writeOwn(const QByteArray& content, QString* error) {
    // Only the file made here is replaced; another one of that name is left alone.
    const QFileInfo existing(path_);
    if ((existing.exists() || existing.isSymLink()) && madeIdentity_.isEmpty()) {
        if (error)
            *error = QString::fromLatin1(settingsFileTaken);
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
