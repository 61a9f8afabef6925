#include "output_decoding.h"
#include "output_decoding_text.h"

#include <QStringDecoder>

// The encoding the locale names ("ru_RU.KOI8-R"), where it is one the toolkit knows; a
// locale that names none, or UTF-8 (which this output is not), leaves Windows-1252.
QString decodeInSystemEncoding(const QByteArray& output, const QByteArray& locale) {
    const qsizetype dot = locale.indexOf('.');
    QByteArray codeset = dot < 0 ? QByteArray() : locale.mid(dot + 1);
    const qsizetype at = codeset.indexOf('@');
    if (at >= 0)
        codeset.truncate(at);
    const QByteArray plain = codeset.toLower().replace("-", "");
    if (!codeset.isEmpty() && plain != "utf8") {
        QStringDecoder decoder(codeset.constData());
        if (decoder.isValid())
            return decoder(output);
    }
    return decodeInCodePage(output, 1252);
}

QString decodeInCompilersCodePage(const QByteArray& text, const QByteArray& locale) {
    return decodeInCodePage(text, wineAnsiCodePage(locale));
}
