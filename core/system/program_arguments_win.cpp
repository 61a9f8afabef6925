#include "program_arguments.h"

#include <QString>

#include <windows.h>

#include <shellapi.h>

QStringList programArguments(int argc, char* argv[]) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    if (!words) {
        // Out of memory: the C runtime's copy, lossy as it is.
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(words[i]);
    LocalFree(words);
    return arguments;
}
