#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The reason GuardedFile gives for a file that is not there.
inline constexpr auto fileMissing = "no such file";
// The reason writeOwn gives when another file has the name.
inline constexpr auto fileTaken = "another file has that name";

// A file of the user's that the launcher reads and writes (bcc.cfg and the files beside it,
// the sources it follows), guarded: read without waiting on what is not a regular file, and
// written whole or not at all (one implementation per platform). From the first read or
// write on, its folder is held rather than its name: the file saved is the one that was read
// even when the folder is moved or renamed while the program runs.
class GuardedFile {
public:
    explicit GuardedFile(QString path);
    ~GuardedFile();
    GuardedFile(const GuardedFile&) = delete;
    GuardedFile& operator=(const GuardedFile&) = delete;

    const QString& path() const { return path_; }

    // The start of the file, at most one byte more than `limit`. Anything but a regular file
    // is refused without waiting on it (a named pipe would never answer). On failure `error`
    // is the reason ("no such file", the system's message...).
    std::optional<QByteArray> read(qsizetype limit, QString* error);

    // Puts `content` in the file's place, so that the file always holds either the old or
    // the new content in full: a new file is written beside it and renamed over it, with the
    // old one's owner, group, mode, ACL and extended attributes. Where that cannot be done
    // (the folder takes no new file, the identity cannot be kept, the file has other names),
    // the file is rewritten where it stands: the new bytes over the old, then cut to length.
    // A file the user made read-only is left alone. A missing file is written anew. On
    // failure `error` is the reason and the old file is whole.
    bool write(const QByteArray& content, QString* error);

    // Writes `content` as a file of the launcher's own: made anew at the first write, and
    // replaced whole at the next ones while it is the file this object made. Never written
    // through a link or over a file that someone else made: then it fails with
    // fileTaken and nothing is written.
    bool writeOwn(const QByteArray& content, QString* error);

private:
    QString path_;
    int folder_ = -1; // the open folder, where the system has one to hold
    // The file writeOwn made, as the system knows it; empty before.
    QByteArray madeIdentity_;
};
