#pragma once

#include <QByteArray>
#include <QString>

// Output that is not UTF-8, decoded where no wine is between: in the system's encoding.
// One file per platform (output_decoding_unix.cpp, output_decoding_win.cpp).
QString decodeInSystemEncoding(const QByteArray& output, const QByteArray& locale);

// `output` in the Windows code page `codePage`, with Windows-1252 (else Latin-1) where the
// toolkit cannot decode that one.
QString decodeInCodePage(const QByteArray& output, int codePage);

// Text in the ANSI code page that the compilers run with on this system: on Windows its own,
// elsewhere (through wine) the one wine gives Windows programs in `locale`.
QString decodeInCompilersCodePage(const QByteArray& text, const QByteArray& locale);
