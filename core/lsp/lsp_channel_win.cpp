/*
 * Duplicates the standard handles for the protocol, then redirects the originals. take() must
 * succeed before read() or write(), which use the two handles it fills in. Output is redirected
 * twice, in the Win32 handle table and in the C runtime, because code may print through either.
 */
#include "lsp_channel.h"

#include "windows_error.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace {

HANDLE input = nullptr;
HANDLE output = nullptr;

// A handle of this process's own, which no program it starts inherits.
HANDLE ownCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    // A missing and an invalid handle both come back as null, so take() has one value to test.
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

} // namespace

namespace lsp_channel {

bool take(QString* why) {
    input = ownCopy(GetStdHandle(STD_INPUT_HANDLE));
    output = ownCopy(GetStdHandle(STD_OUTPUT_HANDLE));
    // Inheritable, unlike the protocol's copies, so that a started program can use it as its
    // input.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    if (!input || !output || nothing == INVALID_HANDLE_VALUE) {
        *why = QStringLiteral("cannot take the standard input and output for the protocol: %1")
                   .arg(windowsErrorText(GetLastError()));
        return false;
    }
    SetStdHandle(STD_INPUT_HANDLE, nothing);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    // The C runtime took its own copy of the handles at start: its standard output too.
    std::fflush(stdout);
    // SetStdHandle does not change the runtime's descriptors, so without this printf would still
    // write to the client.
    _dup2(_fileno(stderr), _fileno(stdout));
    return true;
}

qint64 read(char* data, qint64 size, QString* why) {
    DWORD length = 0;
    if (ReadFile(input, data, static_cast<DWORD>(size), &length, nullptr))
        return static_cast<qint64>(length);
    const DWORD error = GetLastError();
    // The client closed its end of the pipe.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return 0;
    *why = windowsErrorText(error);
    return -1;
}

bool write(const char* data, qint64 size) {
    while (size > 0) {
        DWORD length = 0;
        // A write that succeeds with zero bytes counts as failure too, since the loop would
        // otherwise make no progress.
        if (!WriteFile(output, data, static_cast<DWORD>(size), &length, nullptr) || length == 0)
            return false;
        data += length;
        size -= length;
    }
    return true;
}

} // namespace lsp_channel
