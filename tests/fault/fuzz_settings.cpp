// libFuzzer target for the settings reader. Whatever the bytes, parseSettings neither crashes
// nor hangs; a rejection always says which line is wrong; no byte is read as a replacement
// character; an accepted file written back in its normalised form reads back as the same
// settings and is written back unchanged again; written back in its own form with nothing
// changed, it keeps its five lines byte for byte; with lines changed, it reads back as
// changed.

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
    const std::optional<LoadedSettings> loaded = parseSettingsFile(input, &error);
    const std::optional<Settings> settings =
        loaded ? std::optional<Settings>(loaded->settings) : std::nullopt;
    if (!settings) {
        if (!error.contains(QLatin1String("line")))
            fail(qPrintable(QStringLiteral("rejected without naming the line: \"%1\"").arg(error)),
                 input);
        return 0;
    }
    // Every byte is read as some character: a replacement character only where the file
    // spells one.
    for (const QString* path :
         {&settings->b2dPath, &settings->b3dPath, &settings->bplusPath, &settings->srcPath}) {
        if (path->contains(QChar(0xFFFD)) && !input.contains("\xEF\xBF\xBD"))
            fail("a byte is read as a replacement character", input);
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

    const std::optional<QByteArray> own = serializeSettings(*settings, loaded->form, &again);
    if (!own)
        fail(qPrintable(QStringLiteral("unchanged settings are refused: %1").arg(again)), input);
    // The same bytes, but for a line break given to a last line that had none.
    const QByteArray head = own->left(own->size() - loaded->form.breaks[0].size());
    if (!input.startsWith(loaded->form.breaks[4].isEmpty() ? head : *own))
        fail("unchanged settings are not written back byte for byte", input);

    // Typing in a line: a change written in the file's own form reads back as typed, or is
    // refused; never a character the user did not type.
    Settings typed = *settings;
    typed.srcPath = settings->srcPath + QChar(0xE9);
    typed.b2dPath = settings->b3dPath;
    if (const std::optional<QByteArray> changed = serializeSettings(typed, loaded->form, &again)) {
        const std::optional<Settings> back = parseSettings(*changed, &again);
        if (!back || !(*back == typed))
            fail("a changed line reads back as other text", input);
    }
    return 0;
}
