#include "process_start.h"

#include <QDir>
#include <QProcess>

std::optional<QString> startDetached(const QString& program, const QStringList& arguments) {
    // QProcess quotes each argument for the child's command-line parser and passes the
    // program by its exact path, so "C:\Program Files\..." never runs "C:\Program.exe".
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return std::nullopt;
    return QStringLiteral("Cannot start \"%1\": %2.")
        .arg(QDir::toNativeSeparators(program), process.errorString());
}
