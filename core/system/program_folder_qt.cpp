// Where the system names files as text (Windows), the toolkit's answer serves.
#include "program_folder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace program_place_platform {

std::optional<ProgramPlace> find(QString* error) {
    const QString file = QCoreApplication::applicationFilePath();
    if (file.isEmpty()) {
        *error = QStringLiteral("Cannot find the program's own folder.");
        return std::nullopt;
    }
    const QString folder = QFileInfo(file).path();
    return ProgramPlace{folder, folder, file, file};
}

} // namespace program_place_platform
