#include "program_folder.h"

namespace {

// The program's folder under the name the file functions reach it by, and as it is shown,
// where the two differ.
QString reachedFolder;
QString folderShown;

// How many bytes the UTF-8 sequence starting with `lead` takes; 0 for a byte that starts
// none.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

} // namespace

QString shownBytes(const QByteArray& bytes) {
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const int length = sequenceLength(byte);
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray sequence = bytes.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            if (decoded.toUtf8() == sequence) {
                shown += decoded;
                i += length;
                continue;
            }
        }
        shown +=
            QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
        ++i;
    }
    return shown;
}

QString shownPath(const QString& path) {
    if (reachedFolder.isEmpty() || !path.startsWith(reachedFolder) ||
        (path.size() > reachedFolder.size() && path[reachedFolder.size()] != u'/'))
        return path;
    return folderShown + path.mid(reachedFolder.size());
}

std::optional<ProgramPlace> findProgramPlace(QString* error) {
    std::optional<ProgramPlace> place = program_place_platform::find(error);
    if (place && place->folder != place->shownFolder) {
        reachedFolder = place->folder;
        folderShown = place->shownFolder;
    }
    return place;
}
