#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's own desktop entry with an Exec line that names `programPath` (a copy in a
// folder of its own is not on the PATH), followed by `arguments` as they stand. Nothing when
// no entry can hold the path (a control character other than tab, line feed and carriage
// return); `why` then names the path and says so.
std::optional<QByteArray> desktopEntryNaming(const QString& programPath,
                                             const QByteArray& arguments, QString* why);

// Writes an entry whole or not at all, making its folder; `error` says why not.
bool writeDesktopEntryFile(const QString& path, const QByteArray& content, QString* error);
