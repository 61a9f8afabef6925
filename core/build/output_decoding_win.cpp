#include "output_decoding_text.h"

// On Windows the compiler writes in the system's ANSI code page, which the toolkit decodes
// without ICU (most code pages by name need it, and this build has none).
QString decodeInSystemEncoding(const QByteArray& output, const QByteArray&) {
    return QString::fromLocal8Bit(output);
}

QString decodeInCompilersCodePage(const QByteArray& text, const QByteArray&) {
    return QString::fromLocal8Bit(text);
}
