#include "settings.h"

#include "guarded_file.h"
#include "program_folder.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <iterator>

namespace {

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr qsizetype byteOrderMarkSize = 3;

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(shownPath(path));
}

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined stand for the control
// characters of the same number, as Windows reads them.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += value >= 0x80 && value < 0xA0 ? QChar(windows1252High[value - 0x80])
                                              : QChar(static_cast<char16_t>(value));
    }
    return text;
}

std::optional<QByteArray> toWindows1252(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            bytes += static_cast<char>(unit);
            continue;
        }
        const char16_t* found =
            std::find(std::begin(windows1252High), std::end(windows1252High), unit);
        if (found == std::end(windows1252High))
            return std::nullopt;
        bytes += static_cast<char>(0x80 + (found - std::begin(windows1252High)));
    }
    return bytes;
}

QString decode(const QByteArray& bytes, SettingsEncoding encoding) {
    if (encoding == SettingsEncoding::Windows1252)
        return fromWindows1252(bytes);
    // A byte-order mark at the start of a line is part of its text: only the file's own is not.
    QStringDecoder decoder(
        encoding == SettingsEncoding::Utf8 ? QStringConverter::Utf8 : QStringConverter::System,
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

std::optional<QByteArray> encode(const QString& text, SettingsEncoding encoding) {
    if (encoding == SettingsEncoding::Windows1252)
        return toWindows1252(text);
    QStringEncoder encoder(encoding == SettingsEncoding::Utf8 ? QStringConverter::Utf8
                                                              : QStringConverter::System);
    const QByteArray bytes = encoder.encode(text);
    // A character the encoding lacks may come out as a stand-in: it must read back the same.
    if (encoder.hasError() || decode(bytes, encoding) != text)
        return std::nullopt;
    return bytes;
}

QString encodingName(SettingsEncoding encoding) {
    switch (encoding) {
    case SettingsEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case SettingsEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case SettingsEncoding::System:
        break;
    }
    return QStringLiteral("the system's encoding");
}

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

bool systemIsUtf8() {
    static const bool utf8 = QString::fromLocal8Bit("\xC3\xA9") == QString(QChar(0xE9));
    return utf8;
}

// Where the system is UTF-8 (Linux), text that is not came from Windows.
SettingsEncoding notUtf8Encoding() {
    return systemIsUtf8() ? SettingsEncoding::Windows1252 : SettingsEncoding::System;
}

// The file's encoding, for new text in lines that had nothing but ASCII.
SettingsEncoding encodingOf(const QByteArray& text, bool marked) {
    if (marked)
        return SettingsEncoding::Utf8;
    if (isAscii(text))
        return SettingsEncoding::System; // any new text then goes in the system's encoding
    if (isValidUtf8(text))
        return SettingsEncoding::Utf8;
    return notUtf8Encoding();
}

// Each line by its own bytes: a file edited by several programs may mix encodings (a UTF-8
// file with a byte-order mark and a line some Windows tool added in its code page), and
// reading such a line in the file's encoding would turn its bytes into replacement
// characters, which a change of the line would then write.
SettingsEncoding lineEncoding(const QByteArray& line, SettingsEncoding fileEncoding) {
    if (isAscii(line))
        return fileEncoding;
    return isValidUtf8(line) ? SettingsEncoding::Utf8 : notUtf8Encoding();
}

QString decodeLine(const QByteArray& line, SettingsEncoding fileEncoding) {
    return decode(line, lineEncoding(line, fileEncoding));
}

// The bytes of a changed line: in the line's own encoding where it had one of its own, else
// in the file's, and only such as read back as the same text. When none do, `readsOther`
// tells whether the text could be written but would read back as other text (Windows-1252
// bytes that form UTF-8).
std::optional<QByteArray> encodeLine(const QString& text, const QByteArray& old,
                                     SettingsEncoding fileEncoding, bool* readsOther) {
    *readsOther = false;
    for (const SettingsEncoding encoding : {lineEncoding(old, fileEncoding), fileEncoding}) {
        const std::optional<QByteArray> bytes = encode(text, encoding);
        if (bytes && decodeLine(*bytes, fileEncoding) == text)
            return bytes;
        *readsOther = *readsOther || bytes;
    }
    return std::nullopt;
}

std::optional<qint16> parseCompilerNumber(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    qsizetype pos = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++pos;
    }
    if (pos == text.size())
        return std::nullopt;
    long value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32768)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

// A path as a message shows it: line breaks and NUL characters made visible.
QString visible(const QString& path) {
    QString shown = displayPath(path);
    shown.replace(u'\r', QChar(0x23CE)).replace(u'\n', QChar(0x23CE));
    return shown.replace(QChar(u'\0'), QChar(0x2400));
}

QString sizeLimitText() {
    return QStringLiteral("%1 MiB").arg(settingsSizeLimit >> 20);
}

} // namespace

SettingsFileForm SettingsFileForm::standard() {
    SettingsFileForm form;
    form.breaks.fill(QByteArrayLiteral("\r\n"));
    return form;
}

QString settingsPathIn(const QString& appFolder) {
    return QDir(appFolder).filePath(QString::fromLatin1(settingsFileName));
}

std::optional<QString> pathProblem(const QString& path) {
    if (path.contains(u'\r') || path.contains(u'\n'))
        return QStringLiteral("it holds a line break, and the settings file keeps each path on "
                              "one line");
    if (path.contains(QChar(u'\0')))
        return QStringLiteral("it holds a NUL character, which no path can hold");
    return std::nullopt;
}

std::optional<LoadedSettings> parseSettingsFile(const QByteArray& content, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    LoadedSettings loaded;
    SettingsFileForm& form = loaded.form;
    form.byteOrderMark = content.startsWith(byteOrderMark);
    const qsizetype size = content.size();
    qsizetype pos = form.byteOrderMark ? byteOrderMarkSize : 0;
    int count = 0;
    for (; count < settingsLineCount && pos < size; ++count) {
        qsizetype end = pos;
        while (end < size && content[end] != '\r' && content[end] != '\n')
            ++end;
        form.lines[count] = content.mid(pos, end - pos);
        qsizetype breakSize = end < size ? 1 : 0;
        if (end + 1 < size && content[end] == '\r' && content[end + 1] == '\n')
            breakSize = 2;
        form.breaks[count] = content.mid(end, breakSize);
        pos = end + breakSize;
    }
    // The lines are read whole or not at all: never a line cut at the limit.
    if (pos > settingsSizeLimit)
        return fail(QStringLiteral("its first five lines are longer than %1, which no settings "
                                   "file needs")
                        .arg(sizeLimitText()));
    if (count < settingsLineCount)
        return fail(QStringLiteral("the file has %1 line%2, %3 are needed")
                        .arg(count)
                        .arg(count == 1 ? "" : "s")
                        .arg(settingsLineCount));

    QByteArray text;
    for (const QByteArray& line : form.lines)
        text += line;
    form.encoding = encodingOf(text, form.byteOrderMark);
    QString* const paths[] = {&loaded.settings.b2dPath, &loaded.settings.b3dPath,
                              &loaded.settings.bplusPath, &loaded.settings.srcPath};
    for (int i = 0; i < settingsLineCount - 1; ++i) {
        if (form.lines[i].contains('\0'))
            return fail(
                QStringLiteral("line %1 holds a NUL character, which no path can hold").arg(i + 1));
        *paths[i] = decodeLine(form.lines[i], form.encoding);
    }
    const std::optional<qint16> compiler = parseCompilerNumber(form.lines[4]);
    if (!compiler)
        return fail(QStringLiteral("line 5 \"%1\" is not a whole number from -32768 to 32767")
                        .arg(decodeLine(form.lines[4], form.encoding)));
    loaded.settings.selectedCompiler = *compiler;
    return loaded;
}

std::optional<Settings> parseSettings(const QByteArray& content, QString* error) {
    std::optional<LoadedSettings> loaded = parseSettingsFile(content, error);
    if (!loaded)
        return std::nullopt;
    return loaded->settings;
}

QByteArray serializeSettings(const Settings& settings) {
    // A first path that begins with what reads as a byte-order mark needs one before it.
    QByteArray out =
        settings.b2dPath.startsWith(QChar(0xFEFF)) ? QByteArray(byteOrderMark) : QByteArray();
    for (const QString* path :
         {&settings.b2dPath, &settings.b3dPath, &settings.bplusPath, &settings.srcPath}) {
        out += path->toLocal8Bit();
        out += "\r\n";
    }
    out += QByteArray::number(settings.selectedCompiler);
    out += "\r\n";
    return out;
}

std::optional<QByteArray> serializeSettings(const Settings& settings, const SettingsFileForm& form,
                                            QString* error, SettingsFileForm* written) {
    const auto refuse = [error](const QString& path, const QString& why) {
        if (error)
            *error = QStringLiteral("The path \"%1\" was not taken: %2.").arg(visible(path), why);
        return std::nullopt;
    };
    SettingsFileForm out = form;
    const QString* const paths[] = {&settings.b2dPath, &settings.b3dPath, &settings.bplusPath,
                                    &settings.srcPath};
    for (int i = 0; i < settingsLineCount - 1; ++i) {
        const QString& path = *paths[i];
        if (decodeLine(form.lines[i], form.encoding) == path)
            continue; // unchanged: its bytes as read
        if (const std::optional<QString> problem = pathProblem(path))
            return refuse(path, *problem);
        bool readsOther = false;
        const std::optional<QByteArray> bytes =
            encodeLine(path, form.lines[i], form.encoding, &readsOther);
        if (!bytes && readsOther)
            return refuse(path, QStringLiteral("the settings file is in %1, where its bytes "
                                               "would read back as UTF-8, as other characters")
                                    .arg(encodingName(form.encoding)));
        if (!bytes)
            return refuse(path, QStringLiteral("the settings file is in %1, which cannot hold "
                                               "all of its characters")
                                    .arg(encodingName(form.encoding)));
        out.lines[i] = *bytes;
    }
    if (parseCompilerNumber(form.lines[4]) != settings.selectedCompiler)
        out.lines[4] = QByteArray::number(settings.selectedCompiler);
    const QByteArray standardBreak = QByteArrayLiteral("\r\n");
    for (QByteArray& lineBreak : out.breaks) {
        // The last line may have had none: it gets the first line's, so that the file can be
        // rewritten in place over a longer one without a stale tail joining the last line.
        if (lineBreak.isEmpty())
            lineBreak = out.breaks[0].isEmpty() ? standardBreak : out.breaks[0];
    }

    // A first line that begins with the bytes of a byte-order mark needs one before it, or
    // they would be read as the file's own. Each line is read by its own bytes, so the mark
    // changes no line's text; it only makes the file UTF-8 for new text.
    if (!out.byteOrderMark && out.lines[0].startsWith(byteOrderMark)) {
        out.byteOrderMark = true;
        out.encoding = SettingsEncoding::Utf8;
    }
    QByteArray bytes = out.byteOrderMark ? QByteArray(byteOrderMark) : QByteArray();
    for (int i = 0; i < settingsLineCount; ++i)
        bytes += out.lines[i] + out.breaks[i];
    if (bytes.size() > settingsSizeLimit) {
        for (int i = 0; i < settingsLineCount - 1; ++i) {
            if (out.lines[i] != form.lines[i])
                return refuse(
                    *paths[i],
                    QStringLiteral("the settings file would grow past %1").arg(sizeLimitText()));
        }
    }
    if (written)
        *written = out;
    return bytes;
}

std::optional<Settings> loadSettings(const QString& cfgPath, QString* error) {
    GuardedFile file(cfgPath);
    std::optional<LoadedSettings> loaded = readSettingsFile(file, error);
    if (!loaded)
        return std::nullopt;
    return loaded->settings;
}

std::optional<LoadedSettings> readSettingsFile(GuardedFile& file, QString* error,
                                               QByteArray* bytes) {
    QString why;
    const std::optional<QByteArray> content = file.read(settingsSizeLimit, &why);
    if (content && bytes)
        *bytes = *content;
    if (!content) {
        if (error)
            *error = QStringLiteral("Cannot read the settings file \"%1\": %2.")
                         .arg(displayPath(file.path()), why);
        return std::nullopt;
    }
    std::optional<LoadedSettings> loaded = parseSettingsFile(*content, &why);
    if (!loaded && error)
        *error = QStringLiteral("The settings file \"%1\" is not valid: %2.")
                     .arg(displayPath(file.path()), why);
    return loaded;
}

bool writeSettingsFile(GuardedFile& file, const QByteArray& content, QString* error) {
    QString why;
    if (file.write(content, &why))
        return true;
    if (error)
        *error = QStringLiteral("Cannot save the settings file \"%1\": %2.")
                     .arg(displayPath(file.path()), why);
    return false;
}

bool saveSettings(const QString& cfgPath, const Settings& settings, QString* error) {
    GuardedFile file(cfgPath);
    return writeSettingsFile(file, serializeSettings(settings), error);
}
