// A later start that knocks the moment the launcher's door is there, as a 32-bit Windows
// program for the runs through wine:
//   instance_client_win.exe LINE
// It tries to open the launcher's named pipe (named as desktop/single_instance_win.cpp names
// it) again and again without pause, saying "waiting" on stdout once the first try has found
// none. Started before the launcher, it connects while the launcher is still making the pipe's
// instances. It then writes LINE and a line end, prints the first answer line, and exits 0;
// 1 when no pipe came within a minute, 2 when the launcher closed without an answer.

#include <windows.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>

namespace {

// zandrell-<user>-<session>, each character outside A-Z, a-z, 0-9, '.', '_' and '-' as '_'.
std::wstring launcherPipe() {
    wchar_t user[257] = {};
    DWORD length = 257;
    if (!GetUserNameW(user, &length))
        user[0] = 0;
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    std::wstring name = L"zandrell-" + std::wstring(user) + L"-" + std::to_wstring(session);
    for (wchar_t& c : name) {
        const bool kept = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                          (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-';
        if (!kept)
            c = L'_';
    }
    return L"\\\\.\\pipe\\" + name;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: instance_client_win LINE\n");
        return 2;
    }
    // The lines as they are, without a CR before their LF.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::wstring pipe = launcherPipe();
    const ULONGLONG deadline = GetTickCount64() + 60000;
    bool told = false;
    HANDLE door = INVALID_HANDLE_VALUE;
    while (door == INVALID_HANDLE_VALUE) {
        door = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        if (door != INVALID_HANDLE_VALUE)
            break;
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(pipe.c_str(), 100);
        if (!told) {
            std::printf("waiting\n");
            std::fflush(stdout);
            told = true;
        }
        if (GetTickCount64() > deadline) {
            std::fprintf(stderr, "instance_client_win: no launcher listens\n");
            return 1;
        }
    }

    std::string line;
    for (const wchar_t* c = argv[1]; *c; ++c)
        line += static_cast<char>(*c);
    line += '\n';
    DWORD written = 0;
    WriteFile(door, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    std::string answer;
    char c = 0;
    DWORD read = 0;
    while (answer.empty() || answer.back() != '\n') {
        if (!ReadFile(door, &c, 1, &read, nullptr) || read == 0) {
            std::fprintf(stderr, "instance_client_win: the launcher closed without an answer\n");
            return 2;
        }
        answer += c;
    }
    std::printf("%s", answer.c_str());
    CloseHandle(door);
    return 0;
}
