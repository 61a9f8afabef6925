#pragma once

#include <QString>
#include <optional>

// The compilers are Windows programs: where wine is installed it runs them. These tell such a
// program apart from a native one and say why wine cannot run it.

// By its name: ".exe", or a path written the Windows way.
bool isWindowsProgramName(const QString& program);

// A compiler given without ".exe" may still be a Windows program: its file starts with "MZ".
bool startsLikeWindowsProgram(const QString& program);

// Why wine cannot start `program` (the compiler as the user wrote it), or nothing. `wine` is
// wine's path, empty when it is not installed.
std::optional<QString> wineRefusal(const QString& program, const QString& wine);

// The Unix folder of wine's drive C.
QString wineDriveC();
