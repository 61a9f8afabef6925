/*
 * Lets the system allocate the message, copies it into a QString, then frees it and trims its
 * ending.
 */
#include "windows_error.h"

QString windowsErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString reason = length ? QString::fromWCharArray(text, static_cast<qsizetype>(length))
                            : QStringLiteral("error %1").arg(error);
    if (text)
        LocalFree(text);
    // The line break must go first, as it hides the period: "Access is denied.\r\n" becomes
    // "Access is denied".
    reason = reason.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}
