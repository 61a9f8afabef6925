#pragma once

#include <QByteArray>
#include <QString>

// The compiler's output as text, line by line (a line ends at CR, LF or CR LF). A line that
// is valid UTF-8 is read as UTF-8 (some compiler builds write it); another line is in the ANSI code
// page the compiler ran with: under wine the one wine derives from the locale (`locale` as in
// LC_ALL: "ru_RU.UTF-8" gives Windows-1251), otherwise the system's (on Linux the encoding the
// locale names, on Windows the ANSI code page); Windows-1252 where neither says more. There a
// byte that stands for no character (0x81, 0x8D, 0x8F, 0x90, 0x9D in Windows-1252) is
// U+FFFD, never a control character that the compiler did not write.
QString decodeCompilerOutput(const QByteArray& output, bool throughWine, const QByteArray& locale);

// The same with the locale that wine reads: LC_ALL, else LC_CTYPE, else LANG.
QString decodeCompilerOutput(const QByteArray& output, bool throughWine);

// The ANSI code page wine gives Windows programs in `locale` ("ru_RU.UTF-8" gives 1251, a
// western locale and C or POSIX 1252).
int wineAnsiCodePage(const QByteArray& locale);

// A source file's text as the compilers read it: UTF-8 where all of it is, else in the ANSI
// code page they run with (under wine the one wine derives from the locale that wine reads,
// on Windows the system's).
QString decodeSourceText(const QByteArray& text);
