// libFuzzer target for the settings reader. Whatever the bytes, parseSettings neither crashes
// nor hangs; a rejection always says which line is wrong; an accepted file written back in
// its normalised form reads back as the same settings and is written back unchanged again.

#include "settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& input) {
    std::fprintf(stderr, "fuzz_settings: %s\ninput: %s\n", what, input.toHex().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<Settings> settings = parseSettings(input, &error);
    if (!settings) {
        if (!error.contains(QLatin1String("line")))
            fail(qPrintable(QStringLiteral("rejected without naming the line: \"%1\"").arg(error)),
                 input);
        return 0;
    }
    const QByteArray written = serializeSettings(*settings);
    QString again;
    const std::optional<Settings> reread = parseSettings(written, &again);
    if (!reread)
        fail(qPrintable(QStringLiteral("its own normalised form is rejected: %1").arg(again)),
             input);
    if (!(*reread == *settings))
        fail("the normalised form reads back as other settings", input);
    if (serializeSettings(*reread) != written)
        fail("the normalised form changes when written again", input);
    if (!written.endsWith("\r\n") || written.count("\r\n") != 5)
        fail("the normalised form is not five lines ended by CR LF", input);
    return 0;
}
