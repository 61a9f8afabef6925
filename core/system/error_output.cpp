/*
 * Turns a message into local 8-bit text for C stderr.
 */
#include "error_output.h"

#include <QString>

#include <cstdio>

void sayOnStandardError(const QString& text) {
    const QByteArray line = "zandrell: " + text.toLocal8Bit() + '\n';
    // Written by length, so embedded nulls don't cut it.
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}
