#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The launcher's whole configuration, kept in "bcc.cfg" beside the executable:
// one line per field in this order, each ended by CR LF, in the locale's 8-bit encoding.
struct Settings {
    QString b2dPath;
    QString b3dPath;
    QString bplusPath;
    QString srcPath;
    qint16 selectedCompiler = 0;

    bool operator==(const Settings&) const = default;
};

inline constexpr auto settingsFileName = "bcc.cfg";

// Full path of the settings file in the given folder.
QString settingsPathIn(const QString& appFolder);

// Reads the first five lines of a settings file's content. CR LF, LF and CR all end a line,
// and the last line needs no ending. On failure returns nothing and sets `error` to a
// sentence naming the line and what is wrong with it.
std::optional<Settings> parseSettings(const QByteArray& content, QString* error);

// The normalised five-line form that is written back.
QByteArray serializeSettings(const Settings& settings);

// Reads the file; on failure `error` names the full path and the cause.
std::optional<Settings> loadSettings(const QString& cfgPath, QString* error);

// Replaces the file atomically with the normalised form of `settings`; a missing file is
// written anew. On failure the old file is left whole and `error` names the path and the
// system's reason.
bool saveSettings(const QString& cfgPath, const Settings& settings, QString* error);
