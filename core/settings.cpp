#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int fieldLineCount = 5;

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Splits off up to `count` lines; each may end in CR LF, LF or CR, the last in nothing.
QList<QByteArray> firstLines(const QByteArray& content, int count) {
    QList<QByteArray> lines;
    qsizetype pos = 0;
    const qsizetype size = content.size();
    while (pos < size && lines.size() < count) {
        qsizetype end = pos;
        while (end < size && content[end] != '\r' && content[end] != '\n')
            ++end;
        lines.append(content.mid(pos, end - pos));
        if (end < size && content[end] == '\r' && end + 1 < size && content[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
    return lines;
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

} // namespace

QString settingsPathIn(const QString& appFolder) {
    return QDir(appFolder).filePath(QString::fromLatin1(settingsFileName));
}

std::optional<Settings> parseSettings(const QByteArray& content, QString* error) {
    const QList<QByteArray> lines = firstLines(content, fieldLineCount);
    if (lines.size() < fieldLineCount) {
        if (error)
            *error = QStringLiteral("the file has %1 line%2, %3 are needed")
                         .arg(lines.size())
                         .arg(lines.size() == 1 ? "" : "s")
                         .arg(fieldLineCount);
        return std::nullopt;
    }
    const std::optional<qint16> compiler = parseCompilerNumber(lines[4]);
    if (!compiler) {
        if (error)
            *error = QStringLiteral("line 5 \"%1\" is not a whole number from -32768 to 32767")
                         .arg(QString::fromLocal8Bit(lines[4]));
        return std::nullopt;
    }
    return Settings{QString::fromLocal8Bit(lines[0]), QString::fromLocal8Bit(lines[1]),
                    QString::fromLocal8Bit(lines[2]), QString::fromLocal8Bit(lines[3]), *compiler};
}

QByteArray serializeSettings(const Settings& settings) {
    QByteArray out;
    for (const QString* path :
         {&settings.b2dPath, &settings.b3dPath, &settings.bplusPath, &settings.srcPath}) {
        out += path->toLocal8Bit();
        out += "\r\n";
    }
    out += QByteArray::number(settings.selectedCompiler);
    out += "\r\n";
    return out;
}

std::optional<Settings> loadSettings(const QString& cfgPath, QString* error) {
    QFile file(cfgPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the settings file \"%1\": %2.")
                         .arg(displayPath(cfgPath),
                              file.exists() ? file.errorString() : QStringLiteral("no such file"));
        return std::nullopt;
    }
    // Five paths and a number: anything past a few kilobytes is not ours to keep anyway.
    const QByteArray content = file.read(1 << 20);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read the settings file \"%1\": %2.")
                         .arg(displayPath(cfgPath), file.errorString());
        return std::nullopt;
    }
    QString why;
    std::optional<Settings> settings = parseSettings(content, &why);
    if (!settings && error)
        *error = QStringLiteral("The settings file \"%1\" is not valid: %2.")
                     .arg(displayPath(cfgPath), why);
    return settings;
}

bool saveSettings(const QString& cfgPath, const Settings& settings, QString* error) {
    // A file the user made read-only stays as it is, even where the folder would let us
    // replace it (and even for an administrator, as on Windows).
    const QFileInfo existing(cfgPath);
    if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner)) {
        if (error)
            *error = QStringLiteral("Cannot save the settings file \"%1\": the file is read-only.")
                         .arg(displayPath(cfgPath));
        return false;
    }
    const QByteArray content = serializeSettings(settings);
    QSaveFile file(cfgPath);
    // Where the folder takes no new file but the file itself is writable, rewrite in place.
    file.setDirectWriteFallback(true);
    // Unbuffered, so that a short write (disk full, file size limit) is seen before commit();
    // writing on after one makes the system say why.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qint64 written = 0; ok && written < content.size();) {
        const qint64 count = file.write(content.constData() + written, content.size() - written);
        ok = count > 0;
        written += count;
    }
    ok = ok && file.commit();
    if (!ok && error)
        *error = QStringLiteral("Cannot save the settings file \"%1\": %2.")
                     .arg(displayPath(cfgPath), file.errorString());
    return ok;
}
