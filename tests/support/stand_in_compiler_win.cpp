// The stand-in compiler as a 32-bit Windows program, for the runs through wine. It records
// each start in "<its own path>.calls/" in the format of stand_in_compiler.cpp, which
// stand_in.h reads, with the raw command line besides:
//   clock=<ns>\0 pid=<pid>\0 cwd=<working folder>\0 cmdline=<command line>\0
//   console=<1 when it has a console window (GetConsoleWindow), else 0>\0 arg=...\0 env=...\0
// and then prints <self>.stdout and exits with <self>.status, as the Unix stand-in does.
// While <self>.hold exists (at most a minute), it runs on after its output, as a compiler does
// while it runs the program it made. With <self>.ticks holding a number n, it then goes on as
// a running game does: n times,
// every 100 ms, it prints "tick <i>" and appends "tick <i> <1 when printed, else 0>" to
// <self>.ticked, a write to a pipe nobody reads any more failing without ending it.
// Text is recorded in UTF-8.

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

void add(std::string& record, const char* tag, const std::string& value) {
    record += tag;
    record += '=';
    record += value;
    record += '\0';
}

std::string readWhole(const std::wstring& path) {
    std::string content;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return content;
    char buffer[4096];
    DWORD length = 0;
    while (ReadFile(file, buffer, sizeof buffer, &length, nullptr) && length > 0)
        content.append(buffer, length);
    CloseHandle(file);
    return content;
}

bool writeWhole(HANDLE file, const std::string& data) {
    DWORD written = 0;
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size();
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    const ULONGLONG clock = GetTickCount64() * 1000000ULL; // in ns, as the Unix one
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 2;
    const std::wstring path = self;

    std::string record;
    add(record, "clock", std::to_string(clock));
    add(record, "pid", std::to_string(GetCurrentProcessId()));
    wchar_t cwd[MAX_PATH];
    add(record, "cwd", GetCurrentDirectoryW(MAX_PATH, cwd) ? utf8(cwd) : std::string());
    add(record, "cmdline", utf8(GetCommandLineW()));
    add(record, "console", GetConsoleWindow() ? "1" : "0");
    for (int i = 1; i < argc; ++i)
        add(record, "arg", utf8(argv[i]));
    wchar_t* environment = GetEnvironmentStringsW();
    for (const wchar_t* variable = environment; variable && *variable;
         variable += wcslen(variable) + 1)
        add(record, "env", utf8(variable));
    FreeEnvironmentStringsW(environment);

    const std::wstring calls = path + L".calls";
    CreateDirectoryW(calls.c_str(), nullptr);
    const std::wstring name =
        calls + L"\\" + std::to_wstring(clock) + L"-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring temporary = name + L".tmp";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    const bool written = writeWhole(file, record);
    CloseHandle(file);
    if (!written || !MoveFileW(temporary.c_str(), name.c_str()))
        return 2;

    const std::string output = readWhole(path + L".stdout");
    if (!output.empty())
        writeWhole(GetStdHandle(STD_OUTPUT_HANDLE), output);
    const std::wstring hold = path + L".hold";
    for (int waited = 0;
         waited < 6000 && GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++waited)
        Sleep(10);
    const int ticks = std::atoi(readWhole(path + L".ticks").c_str());
    for (int tick = 1; tick <= ticks; ++tick) {
        Sleep(100);
        const std::string line = "tick " + std::to_string(tick);
        const bool printed = writeWhole(GetStdHandle(STD_OUTPUT_HANDLE), line + "\r\n");
        const HANDLE ticked =
            CreateFileW((path + L".ticked").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ticked != INVALID_HANDLE_VALUE) {
            writeWhole(ticked, line + (printed ? " 1\n" : " 0\n"));
            CloseHandle(ticked);
        }
    }
    const std::string status = readWhole(path + L".status");
    return status.empty() ? 0 : std::atoi(status.c_str());
}
