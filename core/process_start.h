#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Starts `program` with `arguments` as a process of its own, without a shell and without
// waiting for it. Returns nothing once it runs, or a sentence naming the program and the
// system's reason why it could not be started.
std::optional<QString> startDetached(const QString& program, const QStringList& arguments);
