#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

class GuardedFile;

// The launcher's whole configuration, kept in "bcc.cfg" beside the executable:
// one line per field in this order.
struct Settings {
    QString b2dPath;
    QString b3dPath;
    QString bplusPath;
    QString srcPath;
    qint16 selectedCompiler = 0;

    bool operator==(const Settings&) const = default;
};

inline constexpr auto settingsFileName = "bcc.cfg";
inline constexpr int settingsLineCount = 5;
// The five lines of a settings file may take up to this many bytes together: far more than
// five paths of any system, little enough to read at every start.
inline constexpr qsizetype settingsSizeLimit = 4 << 20;

// How the text of a settings file is encoded.
enum class SettingsEncoding {
    Utf8,
    Windows1252, // files written on Windows, where the file is in the ANSI code page
    System,      // the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows
};

// How a settings file was written, so that a line the user did not change goes back to the
// file byte for byte: its encoding, its byte-order mark, each line's bytes and line break.
struct SettingsFileForm {
    SettingsEncoding encoding = SettingsEncoding::System;
    bool byteOrderMark = false;
    std::array<QByteArray, settingsLineCount> lines;
    std::array<QByteArray, settingsLineCount> breaks; // "\r\n", "\n", "\r" or none

    // A new file: the system's encoding, lines ended by CR LF.
    static SettingsFileForm standard();
};

struct LoadedSettings {
    Settings settings;
    SettingsFileForm form;
};

// Full path of the settings file in the given folder.
QString settingsPathIn(const QString& appFolder);

// Why a path cannot be kept in the settings file (it holds a line break or a NUL character),
// or nothing when it can.
std::optional<QString> pathProblem(const QString& path);

// Reads the first five lines of a settings file's content. CR LF, LF and CR all end a line,
// and the last line needs no ending; what follows the fifth line is not read. A file with a
// UTF-8 byte-order mark, or whose lines are valid UTF-8, is UTF-8; any other is
// Windows-1252 where the system's encoding is UTF-8 (such files come from Windows), else in
// the system's encoding. Each line is read by its own bytes, as files edited by several
// programs mix them: a line that is valid UTF-8 is UTF-8, any other line holding more than
// ASCII is Windows-1252 (the system's encoding on Windows), even in a file with a byte-order
// mark. On failure returns nothing and sets `error` to a sentence naming the line and what
// is wrong with it.
std::optional<LoadedSettings> parseSettingsFile(const QByteArray& content, QString* error);
std::optional<Settings> parseSettings(const QByteArray& content, QString* error);

// The content of a new file: the system's encoding, five lines ended by CR LF.
QByteArray serializeSettings(const Settings& settings);

// The content to write back over a file read in `form`: each line whose value is unchanged
// as it was read, each changed one in its own encoding where it had more than ASCII and its
// new text fits, else in the file's encoding, each with its own line break (the
// last line gets one if it had none); nothing after the fifth line. `written` receives the
// form of the result. Nothing, with `error` a sentence saying why, when a changed path holds
// a line break or a NUL character, cannot be written in the file's encoding, or would make
// the file grow past its size limit.
std::optional<QByteArray> serializeSettings(const Settings& settings, const SettingsFileForm& form,
                                            QString* error, SettingsFileForm* written = nullptr);

// Reads the file; on failure `error` names the full path and the cause. `content`, when
// given, receives the bytes read (at most one more than settingsSizeLimit).
std::optional<LoadedSettings> readSettingsFile(GuardedFile& file, QString* error,
                                               QByteArray* content = nullptr);
std::optional<Settings> loadSettings(const QString& cfgPath, QString* error);

// Writes `content` to the file; on failure `error` names the full path and the cause.
bool writeSettingsFile(GuardedFile& file, const QByteArray& content, QString* error);

// Writes `settings` in the normalised form to the file (see GuardedFile::write). On failure
// the old file is left whole and `error` names the path and the system's reason.
bool saveSettings(const QString& cfgPath, const Settings& settings, QString* error);
