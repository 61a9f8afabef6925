// Either end of the launcher's one-instance pipe, as a 32-bit Windows program for the runs
// through wine:
//   instance_pipe_win.exe knock LINE
//     A later start that knocks the moment the launcher's door is there. It tries to open the
//     launcher's named pipe (named as desktop/single_instance_win.cpp names it) again and again
//     without pause, saying "waiting" on stdout once the first try has found none. Started
//     before the launcher, it connects while the launcher is still making the pipe's
//     instances. It then writes LINE and a line end, prints the first answer line, and exits
//     0; 1 when no pipe came within a minute, 2 when the launcher closed without an answer.
//   instance_pipe_win.exe answer-first LINE
//     A running launcher that answers LINE before it has read the request: it takes the
//     launcher's lock, listens on its pipe (as the toolkit does: no buffer, so the other end's
//     write waits until it is read), says "listening", writes LINE and a line end as soon as a
//     start connects, reads the request only a second later and prints it, and exits 0 once
//     the start has closed; 1 when it cannot listen or no start came within a minute.
//   instance_pipe_win.exe flood LINE
//     A client that writes on after its request: it connects as knock does, writes LINE and a
//     line end, then writes on as long as the launcher takes it, up to 64 MiB. Once nothing
//     more was taken for 3 s (or the 64 MiB are out, or the launcher closed), it prints the
//     number of bytes taken after the request and exits 0.
//   instance_pipe_win.exe silent LINE
//     A build command that reads nothing: it connects as knock does, writes LINE and a line
//     end, and then only looks whether the launcher still holds the pipe, without reading.
//     Says "let go" and exits 0 once the launcher has closed its end; 1 when it did not
//     within two minutes.

//   instance_pipe_win.exe name
//     Prints the launcher's pipe, \\.\pipe\zandrell-<user>-<session>.
//   instance_pipe_win.exe impostor pipe|lock|foreign-lock LINE
//     Another user's program that took the launcher's pipe: made first, owned by an account
//     of another machine and open to everyone. With "lock" it holds the launcher's lock too
//     (made without a descriptor: under wine such an object has no owner to tell), with
//     "foreign-lock" a lock of that other account. It says "listening", then answers each
//     start that connects with LINE at once, reads its request and prints "heard REQUEST",
//     until it is ended.

#include <windows.h>

#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>

namespace {

// zandrell-<user>-<session>, each character outside A-Z, a-z, 0-9, '.', '_' and '-' as '_'.
std::wstring launcherName() {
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
    return name;
}

std::wstring launcherPipe() {
    return L"\\\\.\\pipe\\" + launcherName();
}

std::string lineOf(const wchar_t* text) {
    std::string line;
    for (const wchar_t* c = text; *c; ++c)
        line += static_cast<char>(*c);
    return line + '\n';
}

// One line from `pipe`, byte by byte; empty when it closed first.
std::string readLine(HANDLE pipe) {
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (line.empty() || line.back() != '\n') {
        if (!ReadFile(pipe, &c, 1, &read, nullptr) || read == 0)
            return {};
        line += c;
    }
    return line;
}

// The launcher's pipe, tried again and again for a minute; says "waiting" on stdout once the
// first try has found none.
HANDLE openLauncherPipe() {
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
            std::fprintf(stderr, "instance_pipe_win: no launcher listens\n");
            return INVALID_HANDLE_VALUE;
        }
    }
    return door;
}

int knock(const std::string& line) {
    HANDLE door = openLauncherPipe();
    if (door == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(door, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const std::string answer = readLine(door);
    if (answer.empty()) {
        std::fprintf(stderr, "instance_pipe_win: the launcher closed without an answer\n");
        return 2;
    }
    std::printf("%s", answer.c_str());
    CloseHandle(door);
    return 0;
}

constexpr long long floodBytes = 64LL * 1024 * 1024;
std::atomic<long long> flooded{0};

DWORD WINAPI writeFlood(LPVOID door) {
    const std::string chunk(64 * 1024, 'x');
    while (flooded < floodBytes) {
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(door), chunk.data(), static_cast<DWORD>(chunk.size()),
                       &written, nullptr))
            break;
        flooded += written;
    }
    return 0;
}

int flood(const std::string& line) {
    HANDLE door = openLauncherPipe();
    if (door == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(door, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    HANDLE writer = CreateThread(nullptr, 0, writeFlood, door, 0, nullptr);
    for (long long before = -1; flooded != before;) {
        before = flooded;
        if (WaitForSingleObject(writer, 3000) == WAIT_OBJECT_0)
            break;
    }
    std::printf("%lld\n", flooded.load());
    std::fflush(stdout);
    // The writer may wait in a write that nobody takes.
    ExitProcess(0);
}

int silent(const std::string& line) {
    HANDLE door = openLauncherPipe();
    if (door == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(door, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    // A look that takes nothing: it fails once the launcher has closed its end.
    for (const ULONGLONG deadline = GetTickCount64() + 120000; GetTickCount64() < deadline;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(door, nullptr, 0, nullptr, &waiting, nullptr)) {
            std::printf("let go\n");
            return 0;
        }
        Sleep(50);
    }
    std::fprintf(stderr, "instance_pipe_win: the launcher holds the pipe\n");
    return 1;
}

int answerFirst(const std::string& answer) {
    const std::wstring lockName = L"Local\\" + launcherName();
    HANDLE lock = CreateMutexW(nullptr, FALSE, lockName.c_str());
    if (!lock || WaitForSingleObject(lock, 0) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "instance_pipe_win: the launcher's lock is taken\n");
        return 1;
    }
    HANDLE door =
        CreateNamedPipeW(launcherPipe().c_str(), PIPE_ACCESS_DUPLEX,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 0, 3000, nullptr);
    if (door == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "instance_pipe_win: cannot listen\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    if (!ConnectNamedPipe(door, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        std::fprintf(stderr, "instance_pipe_win: no start connected\n");
        return 1;
    }
    DWORD written = 0;
    WriteFile(door, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
    Sleep(1000);
    std::printf("%s", readLine(door).c_str());
    std::fflush(stdout);
    // Until the start has closed its end.
    readLine(door);
    CloseHandle(door);
    return 0;
}

int impostor(const std::wstring& what, const std::string& answer) {
    PSECURITY_DESCRIPTOR foreign = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", SDDL_REVISION_1, &foreign, nullptr)) {
        std::fprintf(stderr, "instance_pipe_win: no descriptor\n");
        return 1;
    }
    SECURITY_ATTRIBUTES another{sizeof another, foreign, FALSE};
    if (what == L"lock" || what == L"foreign-lock") {
        const std::wstring lockName = L"Local\\" + launcherName();
        HANDLE lock = CreateMutexW(what == L"lock" ? nullptr : &another, FALSE, lockName.c_str());
        if (!lock || WaitForSingleObject(lock, 0) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "instance_pipe_win: the launcher's lock is taken\n");
            return 1;
        }
    }
    HANDLE door = CreateNamedPipeW(launcherPipe().c_str(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, &another);
    if (door == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "instance_pipe_win: cannot listen\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;) {
        if (!ConnectNamedPipe(door, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            continue;
        DWORD written = 0;
        WriteFile(door, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr);
        const std::string request = readLine(door);
        if (!request.empty()) {
            std::printf("heard %s", request.c_str());
            std::fflush(stdout);
        }
        FlushFileBuffers(door);
        DisconnectNamedPipe(door);
    }
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    // The lines as they are, without a CR before their LF.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 3 && std::wstring(argv[1]) == L"knock")
        return knock(lineOf(argv[2]));
    if (argc == 3 && std::wstring(argv[1]) == L"flood")
        return flood(lineOf(argv[2]));
    if (argc == 3 && std::wstring(argv[1]) == L"silent")
        return silent(lineOf(argv[2]));
    if (argc == 3 && std::wstring(argv[1]) == L"answer-first")
        return answerFirst(lineOf(argv[2]));
    if (argc == 2 && std::wstring(argv[1]) == L"name")
        return std::printf("%s", lineOf(launcherPipe().c_str()).c_str()) > 0 ? 0 : 1;
    if (argc == 4 && std::wstring(argv[1]) == L"impostor")
        return impostor(argv[2], lineOf(argv[3]));
    std::fprintf(stderr, "usage: instance_pipe_win knock|flood|silent|answer-first LINE, name, "
                         "or impostor pipe|lock|foreign-lock LINE\n");
    return 2;
}
