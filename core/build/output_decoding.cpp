#include "output_decoding.h"

#include "output_decoding_text.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <initializer_list>

namespace {

// The language and territory of a locale name such as "pt_BR.UTF-8@euro", in lower case.
struct LocaleName {
    QByteArray language;
    QByteArray territory;
};

LocaleName parseLocale(const QByteArray& locale) {
    QByteArray name = locale;
    for (const char end : {'.', '@'}) {
        const qsizetype at = name.indexOf(end);
        if (at >= 0)
            name.truncate(at);
    }
    const qsizetype underscore = name.indexOf('_');
    return {name.left(underscore).toLower(),
            underscore < 0 ? QByteArray() : name.mid(underscore + 1).toLower()};
}

bool isOneOf(const QByteArray& language, std::initializer_list<const char*> languages) {
    for (const char* each : languages) {
        if (language == each)
            return true;
    }
    return false;
}

bool isValidUtf8(const QByteArray& output) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8(output);
    return !utf8.hasError();
}

// A code page's bytes that have no character there come out as the C1 control of their
// number (0x9D as U+009D), which a terminal takes for the start of a command (OSC): they
// become U+FFFD, as a UTF-8 terminal would show the byte itself. A line that is UTF-8
// keeps its controls: those the compiler wrote.
QString withoutControlsOfUndefinedBytes(QString text) {
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QByteArray localeWineReads() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray locale = qgetenv(variable);
        if (!locale.isEmpty())
            return locale;
    }
    return QByteArray("C");
}

} // namespace

int wineAnsiCodePage(const QByteArray& locale) {
    const LocaleName name = parseLocale(locale);
    const QByteArray& language = name.language;
    if (language == "ja")
        return 932;
    if (language == "zh")
        return isOneOf(name.territory, {"tw", "hk", "mo"}) ? 950 : 936;
    if (language == "ko")
        return 949;
    if (language == "th")
        return 874;
    if (language == "vi")
        return 1258;
    if (isOneOf(language, {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "ba", "sah"}))
        return 1251;
    // Serbian is written in Cyrillic unless the locale says Latin.
    if (language == "sr")
        return locale.contains("@latin") ? 1250 : 1251;
    if (isOneOf(language, {"pl", "cs", "hu", "sk", "sl", "hr", "ro", "sq", "bs", "hsb", "dsb"}))
        return 1250;
    if (language == "el")
        return 1253;
    if (isOneOf(language, {"tr", "az"}))
        return 1254;
    if (isOneOf(language, {"he", "yi"}))
        return 1255;
    if (isOneOf(language, {"ar", "fa", "ur", "ps"}))
        return 1256;
    if (isOneOf(language, {"lt", "lv", "et"}))
        return 1257;
    return 1252;
}

QString decodeCompilerOutput(const QByteArray& output, bool throughWine, const QByteArray& locale) {
    // Line by line: a program the compiler runs may write in another encoding than the
    // compiler, and one stray byte must not turn the rest of the text. No byte of a line end
    // is part of a character in the code pages here, so the lines split safely.
    QString text;
    text.reserve(output.size());
    for (qsizetype start = 0; start < output.size();) {
        qsizetype end = start;
        while (end < output.size() && output.at(end) != '\n' && output.at(end) != '\r')
            ++end;
        if (end < output.size())
            ++end; // the line end belongs to its line
        const QByteArray line = QByteArray::fromRawData(output.constData() + start, end - start);
        if (isValidUtf8(line))
            text += QString::fromUtf8(line);
        else if (throughWine)
            text +=
                withoutControlsOfUndefinedBytes(decodeInCodePage(line, wineAnsiCodePage(locale)));
        else
            text += withoutControlsOfUndefinedBytes(decodeInSystemEncoding(line, locale));
        start = end;
    }
    return text;
}

QString decodeCompilerOutput(const QByteArray& output, bool throughWine) {
    return decodeCompilerOutput(output, throughWine, localeWineReads());
}

QString decodeSourceText(const QByteArray& text) {
    if (isValidUtf8(text))
        return QString::fromUtf8(text);
    return decodeInCompilersCodePage(text, localeWineReads());
}

QString decodeInCodePage(const QByteArray& output, int codePage) {
    // The toolkit knows some code pages by other names only.
    const QByteArray windowsName = "windows-" + QByteArray::number(codePage);
    QByteArrayList names{windowsName};
    if (codePage == 932)
        names << "windows-31j"
              << "Shift_JIS";
    else if (codePage == 936)
        names << "GBK";
    else if (codePage == 949)
        names << "cp949"
              << "EUC-KR";
    else if (codePage == 950)
        names << "Big5";
    names << "windows-1252";
    for (const QByteArray& name : names) {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder(output);
    }
    return QString::fromLatin1(output);
}
