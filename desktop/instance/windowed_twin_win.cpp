// The console twin, zandrell.com: the launcher proper is zandrell.exe in the same folder.
#include "error_output.h"
#include "windowed_twin.h"
#include "windows_error.h"

#include <QString>

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

std::wstring ownPath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

// The same name with ".exe" for its extension.
std::wstring launcherPath(const std::wstring& twin) {
    const size_t dot = twin.find_last_of(L'.');
    const size_t separator = twin.find_last_of(L"\\/");
    const bool hasExtension =
        dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    return (hasExtension ? twin.substr(0, dot) : twin) + L".exe";
}

// The arguments as they were typed, with their blanks and quotes, after the program's name
// (parsed as the C runtime parses it: quoted up to the next quote, else up to a blank).
const wchar_t* argumentsAsTyped(const wchar_t* commandLine) {
    const wchar_t* rest = commandLine;
    bool quoted = false;
    while (*rest && (quoted || (*rest != L' ' && *rest != L'\t'))) {
        if (*rest == L'"')
            quoted = !quoted;
        ++rest;
    }
    return rest;
}

} // namespace

std::optional<int> startLauncherFromTwin() {
    const std::wstring launcher = launcherPath(ownPath());
    std::wstring line = L'"' + launcher + L'"' + argumentsAsTyped(GetCommandLineW());
    // No handle of this console or of an editor's pipes: whoever waits for them stops
    // waiting when this process ends, not when the launcher does.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(launcher.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &started)) {
        const DWORD error = GetLastError();
        sayOnStandardError(QStringLiteral("Cannot start \"%1\": %2.")
                               .arg(QString::fromStdWString(launcher), windowsErrorText(error)));
        return 1;
    }
    // Typed by the user, the start may bring its window to the front, as zandrell.exe would.
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}

QString launcherFile(const QString& ownFile) {
    return ownFile.isEmpty() ? ownFile
                             : QString::fromStdWString(launcherPath(ownFile.toStdWString()));
}
