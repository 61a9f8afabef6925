#pragma once

#include <QString>

#include <windows.h>

// The system's own sentence for a Windows error code, without its closing period and line
// break ("error N" where the system has none). Windows only.
QString windowsErrorText(DWORD error);
