#pragma once

#include "blitz_source.h"
#include "command_catalog.h"
#include "settings.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// A compile-only check of a source, made as `zandrell --check` makes it. Deleting it lets the
// check go: a compiler of its own is ended.
class SourceCheck : public QObject {
    Q_OBJECT

signals:
    // The compiler's output with its errors in the editors' form (FILE:LINE:COLUMN: error:
    // MESSAGE, FILE absolute) and its status; or no check was made, and `failure` says why.
    void ended(const QString& output, int status, const QString& failure);
};

// What the server takes from the program around it.
struct ServerServices {
    // The user's settings, read as the build commands read them.
    std::function<std::optional<Settings>(QString* why)> readSettings;
    // Starts the check of `file` (absolute), or of the settings' own source when empty.
    std::function<SourceCheck*(const QString& file)> startCheck;
    // Sends one message's body; false once the client is gone.
    std::function<bool(const QByteArray& body)> send;
};

// The Language Server Protocol (3.17) for Blitz sources, one JSON message at a time:
// diagnostics from the user's own compiler on open and on save, completion, signature help
// and hover from that compiler's command list and the program's own names, symbols and
// definitions across the files the program includes, and semantic tokens.
class LanguageServer : public QObject {
    Q_OBJECT

public:
    explicit LanguageServer(ServerServices services, QObject* parent = nullptr);
    ~LanguageServer() override;

    void handle(const QByteArray& body);

signals:
    // The client asked the server to end (exit), with the protocol's exit code.
    void exitAsked(int code);

private:
    struct Document {
        QString uri; // as the client wrote it
        QString path;
        QString text;
        QString whyNotChecked; // a URI or file that no compiler can read
    };
    struct FileNames {
        qint64 size = -1;
        qint64 modified = -1;
        QString text;
        QList<Declaration> declarations;
    };
    enum class Encoding { Utf16, Utf8 };

    void request(const QJsonValue& id, const QString& method, const QJsonObject& params);
    void notification(const QString& method, const QJsonObject& params);
    void reply(const QJsonValue& id, const QJsonValue& result);
    void replyError(const QJsonValue& id, int code, const QString& message);
    void notify(const QString& method, const QJsonObject& params);
    void showMessage(int type, const QString& text);

    QJsonObject initialize(const QJsonObject& params);
    void opened(const QJsonObject& params);
    void changed(const QJsonObject& params);
    void saved(const QJsonObject& params);
    void closed(const QJsonObject& params);
    Document* documentOf(const QJsonObject& params, const QString& method);

    void readSettings();
    void check(const Document& document);
    void checkEnded(const QString& output, int status, const QString& failure);
    // The place of the compiler's error in the client's positions: the token it points at.
    QJsonObject rangeOfError(const QString& file, int line, int column);
    // Where the program being checked includes `file` ("uri", "range", "path"), or nothing
    // for its main file.
    std::optional<QJsonObject> includeLineOf(const QString& file);
    void publish(const QString& path, const QJsonArray& diagnostics);
    QString uriOf(const QString& path) const;

    // The program a file belongs to: the settings' source when it is one of its files.
    QString programOf(const QString& path);
    QStringList filesOfProgram(const QString& path);
    const FileNames& namesIn(const QString& path);
    QString textOf(const QString& path);

    // Positions: a client's column in the negotiated encoding and a line's UTF-16 index.
    qsizetype indexIn(QStringView line, qsizetype character) const;
    qsizetype characterOf(QStringView line, qsizetype index) const;
    QJsonObject position(QStringView line, int number, qsizetype index) const;

    // Where a request's position is.
    struct Place {
        Document* document = nullptr;
        QList<QStringView> lines;
        int lineNumber = 0;
        QStringView lineText;
        qsizetype column = 0;
    };
    Place placeOf(const QJsonObject& params);

    QJsonValue completion(const QJsonObject& params);
    QJsonValue signatureHelp(const QJsonObject& params);
    QJsonValue hover(const QJsonObject& params);
    QJsonValue documentSymbols(const QJsonObject& params);
    QJsonValue definition(const QJsonObject& params);
    QJsonValue semanticTokens(const QJsonObject& params);

    ServerServices services_;
    bool initialized_ = false;
    bool shutDown_ = false;
    Encoding encoding_ = Encoding::Utf16;
    bool markdownHover_ = false;
    QHash<QString, Document> documents_; // by path
    std::optional<Settings> settings_;
    QStringList settingsProgram_; // the settings' source and its includes
    CommandCatalog catalog_;
    QHash<QString, FileNames> names_;
    QHash<QString, QStringList> programFiles_; // of each program's main file
    QPointer<SourceCheck> running_;
    QString checkedPath_;           // the file whose save or open started the check
    QSet<QString> withDiagnostics_; // the paths that have some published
};
