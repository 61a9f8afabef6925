// Linux: /proc/self/exe names the executable by its bytes, whatever they are.
#include "program_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray linkTarget(const char* link, int* error) {
    QByteArray target(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link, target.data(), std::size_t(target.size()));
        if (length < 0) {
            *error = errno;
            return {};
        }
        if (length < target.size()) {
            target.truncate(length);
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Qt names files in UTF-8: other bytes do not come back from a QString.
bool roundTrips(const QByteArray& bytes) {
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

namespace program_place_platform {

std::optional<ProgramPlace> find(QString* error) {
    int cause = 0;
    const QByteArray file = linkTarget("/proc/self/exe", &cause);
    if (file.isEmpty()) {
        // Without /proc, the toolkit's answer, where it has one.
        const QString path = QCoreApplication::applicationFilePath();
        if (path.isEmpty()) {
            *error = QStringLiteral("Cannot find the program's own folder: /proc/self/exe "
                                    "cannot be read (%1).")
                         .arg(reason(cause));
            return std::nullopt;
        }
        const QString folder = QFileInfo(path).path();
        return ProgramPlace{folder, folder, path, path};
    }

    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folderBytes = slash > 0 ? file.left(slash) : QByteArray("/");
    ProgramPlace place;
    place.shownFolder = shownBytes(folderBytes);
    place.shownFile = shownBytes(file);
    if (roundTrips(file))
        place.file = QFile::decodeName(file);
    if (roundTrips(folderBytes)) {
        place.folder = QFile::decodeName(folderBytes);
        return place;
    }
    // Held open for the whole run, the folder is reached through its descriptor's name,
    // which is plain ASCII and follows the folder wherever it is moved.
    const int folder = ::open(folderBytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        *error = QStringLiteral("Cannot open the program's folder \"%1\": %2.")
                     .arg(place.shownFolder, reason(errno));
        return std::nullopt;
    }
    place.folder = QStringLiteral("/proc/self/fd/%1").arg(folder);
    if (!QFileInfo(place.folder).isDir()) {
        ::close(folder);
        *error = QStringLiteral("Cannot use the program's folder \"%1\": its name is not UTF-8 "
                                "text, and it cannot be reached by another name here. Move the "
                                "program to a folder whose name is.")
                     .arg(place.shownFolder);
        return std::nullopt;
    }
    return place;
}

} // namespace program_place_platform
