#include "process_start.h"

#include <QDir>

#include <string>

#include <windows.h>

namespace {

// The system's own sentence for an error code, without its closing period and line break.
QString systemReason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length ? QString::fromWCharArray(text, static_cast<qsizetype>(length))
                            : QStringLiteral("error %1").arg(error);
    if (text)
        LocalFree(text);
    reason = reason.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace

// Here the compiler has a console window of its own, where it writes what it has to say:
// its output is not read, and there is no run to watch. It starts in the launcher's own
// folder, as the compilers expect on Windows (they change to the source's folder themselves).
std::optional<QString> startCompiler(const LaunchCommand& command, CompilerRun** run) {
    if (run)
        *run = nullptr;
    // The exact path as the application, so that Windows never looks for "C:\Program.exe";
    // the command line exactly as composed, for the compiler's own parser.
    const std::wstring application = QDir::toNativeSeparators(command.program).toStdWString();
    std::wstring line = command.commandLine.toStdWString(); // CreateProcessW may write into it

    // A console of its own, shown normally and in front, where the compiler's messages
    // are seen.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &started)) {
        const DWORD error = GetLastError();
        return QStringLiteral("Cannot start \"%1\": %2.")
            .arg(QDir::toNativeSeparators(command.program), systemReason(error));
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return std::nullopt;
}

// Nothing here is worth working out ahead: CreateProcessW gets the command as it is.
void prepareStart(const LaunchCommand&) {}

void reserveStandardDescriptors() {}
