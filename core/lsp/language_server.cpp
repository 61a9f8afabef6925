/*
 * Answers an editor's language server messages about Blitz sources. handle parses a message and
 * passes it to request, which replies, or to notification, which does not; both refuse or drop
 * work before initialize and after shutdown. Open documents are held by path, and the answers are
 * built from the declarations of the whole program a document belongs to, with an open document's
 * text taken before the file on disk, and from the compiler's command list. Opening or saving a
 * file reads the settings again and starts a check, whose first error checkEnded publishes as
 * diagnostics.
 */
#include "language_server.h"

#include "error_output.h"
#include "guarded_file.h"
#include "source_includes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cstdio>

namespace {

// The protocol's error codes.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
// Here it is the answer to a request about a document that is not open.
constexpr int invalidParams = -32602;
// This code is the language server protocol's own; the four above come from JSON-RPC.
constexpr int serverNotInitialized = -32002;

// Sources are text of a few hundred kilobytes at most.
constexpr qsizetype largestSource = 4 * 1024 * 1024;

// The tokens the server marks, in this order (the legend).
const QStringList tokenTypes{QStringLiteral("keyword"), QStringLiteral("function"),
                             QStringLiteral("type"),    QStringLiteral("string"),
                             QStringLiteral("number"),  QStringLiteral("comment"),
                             QStringLiteral("variable")};
// The values are sent as indexes into tokenTypes, so both lists must keep the same order:
// StringToken is 3, and "string" is the fourth name there.
enum TokenType {
    KeywordToken,
    FunctionToken,
    TypeToken,
    StringToken,
    NumberToken,
    CommentToken,
    VariableToken
};
// Modifiers are sent as a set of bits, one for each place in this list: defaultLibrary is bit 0,
// so its value is 1.
const QStringList tokenModifiers{QStringLiteral("defaultLibrary")};

// A path in one form whoever wrote it: clients write a drive letter in either case
// ("file:///c%3A/..."), the settings and the compilers mostly in upper case.
QString samePath(const QString& path) {
    // "c:/game/../lib/a.bb" becomes "C:/lib/a.bb". Document paths of file: URIs, the settings'
    // program and the file of a compiler error all pass through here, so they can be compared as
    // plain text.
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.size() >= 2 && clean.at(1) == u':' && clean.at(0).isLetter())
        clean[0] = clean.at(0).toUpper();
    return clean;
}

bool isUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of one kept for
    // a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens as the result is turned into a QString, so hasError means something
    // only after this line.
    const QString decoded = utf8(bytes);
    return !utf8.hasError();
}

// A source's text: UTF-8 where it is, else the compilers' ANSI text, of which Latin-1 keeps
// every byte.
QString decodeSource(const QByteArray& bytes) {
    return isUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Why no compiler can check the file at `path`, or nothing.
QString whyNotCheckable(const QString& path) {
    // An empty result means that the file can be checked; otherwise the text is ready to be shown.
    const QFileInfo file(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!file.exists())
        return QStringLiteral("%1: there is no such file.").arg(shown);
    if (file.isDir())
        return QStringLiteral("%1: it is a folder, not a source file.").arg(shown);
    if (!file.isFile())
        return QStringLiteral("%1: it is not a regular file.").arg(shown);
    return {};
}

// The end is exclusive, as in the protocol: a name of three characters at column 4 runs from 4 to
// 7.
QJsonObject range(const QJsonObject& start, const QJsonObject& end) {
    return {{"start", start}, {"end", end}};
}

// The numbers are the protocol's CompletionItemKind. They are another set than symbolKindOf's: a
// function is 3 here and 12 there.
int completionKindOf(Declaration::Kind kind) {
    switch (kind) {
    case Declaration::Kind::Function:
        return 3;
    case Declaration::Kind::Type:
        return 22; // Struct
    case Declaration::Kind::Field:
        return 5;
    case Declaration::Kind::Global:
    case Declaration::Kind::Dim:
        return 6;
    case Declaration::Kind::Const:
        return 21;
    case Declaration::Kind::Label:
        return 18; // Reference
    }
    // Reached only by a value outside the enum; 1 is plain text.
    return 1;
}

// The numbers are the protocol's SymbolKind, which documentSymbols sends for the outline.
int symbolKindOf(Declaration::Kind kind) {
    switch (kind) {
    case Declaration::Kind::Function:
        return 12;
    case Declaration::Kind::Type:
        return 23; // Struct
    case Declaration::Kind::Field:
        return 8;
    case Declaration::Kind::Global:
        return 13;
    case Declaration::Kind::Const:
        return 14;
    case Declaration::Kind::Dim:
        return 18; // Array
    case Declaration::Kind::Label:
        return 20; // Key
    }
    return 13;
}

struct EditorsError {
    QString file;
    int line = 0;   // from 1
    int column = 0; // from 1
    QString message;
};

// The first error of a check's output, in the form the build commands print.
std::optional<EditorsError> firstEditorsError(const QString& output) {
    static const QRegularExpression errorLine(
        QStringLiteral(R"re((*ANYCRLF)^(.+):(\d+):(\d+): error: ([^\r\n]*))re"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = errorLine.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    // The path takes the same form as the keys of documents_, so that an open document is
    // recognized.
    return EditorsError{samePath(match.captured(1)), match.captured(2).toInt(),
                        match.captured(3).toInt(), match.captured(4)};
}

} // namespace

LanguageServer::LanguageServer(ServerServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services)) {}

LanguageServer::~LanguageServer() {
    // A check still under way ends with the server.
    delete running_;
}

// ---- Messages ------------------------------------------------------------------------------

void LanguageServer::handle(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(body);
    if (utf8.hasError()) {
        // No id can be read from such a message, and the protocol asks for a null one then.
        replyError(QJsonValue::Null, parseError,
                   QStringLiteral("The message is not UTF-8 text, as the protocol's are."));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        replyError(QJsonValue::Null, parseError,
                   QStringLiteral("The message is not JSON: %1 at byte %2.")
                       .arg(error.errorString())
                       .arg(error.offset));
        return;
    }
    // object() of an array or another value is empty, so the test below turns those away as well.
    const QJsonObject message = document.object();
    const QJsonValue id = message.value(QLatin1String("id"));
    const QJsonValue method = message.value(QLatin1String("method"));
    if (!document.isObject() || !method.isString()) {
        // An answer to a request of the server's: it makes none that waits for one.
        if (document.isObject() && !id.isUndefined() && message.contains(QLatin1String("result")))
            return;
        // An object such as {"id": 5} is answered with its own id; a message without one gets
        // null.
        replyError(id.isUndefined() ? QJsonValue(QJsonValue::Null) : id, invalidRequest,
                   QStringLiteral("The message is not a request or a notification."));
        return;
    }
    const QJsonObject params = message.value(QLatin1String("params")).toObject();
    // Only the presence of an id makes a message a request. An id of null is present, and so it is
    // answered.
    if (id.isUndefined())
        notification(method.toString(), params);
    else
        request(id, method.toString(), params);
}

void LanguageServer::request(const QJsonValue& id, const QString& method,
                             const QJsonObject& params) {
    // The order of these tests is the server's life: initialize once, then requests, then
    // shutdown, after which each request is refused.
    if (method == QLatin1String("initialize")) {
        if (initialized_) {
            replyError(id, invalidRequest, QStringLiteral("The server is initialized already."));
            return;
        }
        reply(id, initialize(params));
        return;
    }
    if (!initialized_) {
        replyError(id, serverNotInitialized,
                   QStringLiteral("The server has not been initialized: initialize comes first."));
        return;
    }
    if (shutDown_) {
        replyError(id, invalidRequest, QStringLiteral("The server is shutting down."));
        return;
    }
    using Handler = QJsonValue (LanguageServer::*)(const QJsonObject&);
    // The methods here all ask about an open document, which is tested once below for all of them.
    // A method that needs no document, such as shutdown, has to be handled before that test.
    static const QHash<QString, Handler> handlers{
        {QStringLiteral("textDocument/completion"), &LanguageServer::completion},
        {QStringLiteral("textDocument/signatureHelp"), &LanguageServer::signatureHelp},
        {QStringLiteral("textDocument/hover"), &LanguageServer::hover},
        {QStringLiteral("textDocument/documentSymbol"), &LanguageServer::documentSymbols},
        {QStringLiteral("textDocument/definition"), &LanguageServer::definition},
        {QStringLiteral("textDocument/semanticTokens/full"), &LanguageServer::semanticTokens},
    };
    if (method == QLatin1String("shutdown")) {
        shutDown_ = true;
        // The check is dropped, so that no diagnostics follow the answer to shutdown.
        delete running_;
        reply(id, QJsonValue::Null);
        return;
    }
    const auto handler = handlers.constFind(method);
    if (handler == handlers.cend()) {
        replyError(id, methodNotFound, QStringLiteral("The server has no method %1.").arg(method));
        return;
    }
    const QString uri = params.value(QLatin1String("textDocument"))
                            .toObject()
                            .value(QLatin1String("uri"))
                            .toString();
    // The handlers rely on this test: placeOf, documentSymbols and semanticTokens use documentOf's
    // pointer without looking for null. The empty method name keeps documentOf silent, as the
    // client gets an error reply instead.
    if (!documentOf(params, QString())) {
        replyError(id, invalidParams,
                   QStringLiteral("%1 asks about %2, which is not open.").arg(method, uri));
        return;
    }
    reply(id, (this->*(*handler))(params));
}

void LanguageServer::notification(const QString& method, const QJsonObject& params) {
    // Exit is obeyed in any state. The status is 0 only when a shutdown came first, as the
    // protocol has it.
    if (method == QLatin1String("exit")) {
        delete running_;
        emit exitAsked(shutDown_ ? 0 : 1);
        return;
    }
    // Before initialize, and after shutdown, notifications are dropped.
    if (!initialized_ || shutDown_)
        return;
    // A notification is never answered, so one that matches none of these is passed over in
    // silence.
    if (method == QLatin1String("textDocument/didOpen"))
        opened(params);
    else if (method == QLatin1String("textDocument/didChange"))
        changed(params);
    else if (method == QLatin1String("textDocument/didSave"))
        saved(params);
    else if (method == QLatin1String("textDocument/didClose"))
        closed(params);
}

// The id goes back just as it came, whether a number or a string, since the client finds its
// request by it.
void LanguageServer::reply(const QJsonValue& id, const QJsonValue& result) {
    services_.send(QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}})
                       .toJson(QJsonDocument::Compact));
}

// An answer carries either a result or an error, so this one has no result member.
void LanguageServer::replyError(const QJsonValue& id, int code, const QString& message) {
    services_.send(
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                  {"id", id},
                                  {"error", QJsonObject{{"code", code}, {"message", message}}}})
            .toJson(QJsonDocument::Compact));
}

// Without an id the client sends no answer back.
void LanguageServer::notify(const QString& method, const QJsonObject& params) {
    services_.send(
        QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}})
            .toJson(QJsonDocument::Compact));
}

// The type is the protocol's MessageType, where 1 is an error.
void LanguageServer::showMessage(int type, const QString& text) {
    notify(QStringLiteral("window/showMessage"), {{"type", type}, {"message", text}});
}

QJsonObject LanguageServer::initialize(const QJsonObject& params) {
    // From here on notifications are taken and a second initialize is refused.
    initialized_ = true;
    const QJsonObject capabilities = params.value(QLatin1String("capabilities")).toObject();
    // The client's first choice of the two the server counts in; UTF-16 when it gives none.
    for (const QJsonValue offered : capabilities.value(QLatin1String("general"))
                                        .toObject()
                                        .value(QLatin1String("positionEncodings"))
                                        .toArray()) {
        // The client's list is in order of preference: "utf-32", "utf-8", "utf-16" ends here with
        // UTF-8, while "utf-16", "utf-8" ends at the test below and leaves encoding_ alone.
        if (offered.toString() == QLatin1String("utf-8")) {
            encoding_ = Encoding::Utf8;
            break;
        }
        if (offered.toString() == QLatin1String("utf-16"))
            break;
    }
    const QJsonArray hoverFormats = capabilities.value(QLatin1String("textDocument"))
                                        .toObject()
                                        .value(QLatin1String("hover"))
                                        .toObject()
                                        .value(QLatin1String("contentFormat"))
                                        .toArray();
    // A client that does not list markdown gets hovers as plain text.
    markdownHover_ = hoverFormats.contains(QStringLiteral("markdown"));
    // This also sets the catalog to work, so a compiler that has to be asked for its commands is
    // running before the first completion.
    readSettings();
    // The space is a trigger for signature help because a statement's arguments follow its name
    // without a parenthesis, as in "Text x, y, t$". The legend is sent here once; semanticTokens
    // sends only indexes into it.
    const QJsonObject serverCapabilities{
        {"positionEncoding", encoding_ == Encoding::Utf8 ? "utf-8" : "utf-16"},
        // The whole text at each change: a source is small. Checks come with saves, as the
        // compiler reads the file on disk.
        {"textDocumentSync", QJsonObject{{"openClose", true},
                                         {"change", 1},
                                         {"save", QJsonObject{{"includeText", false}}}}},
        {"completionProvider", QJsonObject{{"resolveProvider", false}}},
        {"signatureHelpProvider", QJsonObject{{"triggerCharacters", QJsonArray{"(", ",", " "}},
                                              {"retriggerCharacters", QJsonArray{","}}}},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"definitionProvider", true},
        {"semanticTokensProvider",
         QJsonObject{{"legend",
                      QJsonObject{{"tokenTypes", QJsonArray::fromStringList(tokenTypes)},
                                  {"tokenModifiers", QJsonArray::fromStringList(tokenModifiers)}}},
                     {"full", true}}},
    };
    return {{"capabilities", serverCapabilities},
            {"serverInfo", QJsonObject{{"name", "zandrell"}, {"version", ZANDRELL_VERSION}}}};
}

// ---- Documents -----------------------------------------------------------------------------

LanguageServer::Document* LanguageServer::documentOf(const QJsonObject& params,
                                                     const QString& method) {
    const QString uri = params.value(QLatin1String("textDocument"))
                            .toObject()
                            .value(QLatin1String("uri"))
                            .toString();
    // documents_ is keyed by path, so the URI is compared with one document after another. It has
    // to be spelled as it was in didOpen. The pointer leads into documents_ and must not be kept
    // once a document is opened or closed.
    for (Document& document : documents_) {
        if (document.uri == uri)
            return &document;
    }
    // An empty method name means that the caller deals with a missing document itself.
    if (!method.isEmpty())
        sayOnStandardError(
            QStringLiteral("%1 for %2, which is not open: ignored.").arg(method, uri));
    return nullptr;
}

void LanguageServer::opened(const QJsonObject& params) {
    const QJsonObject item = params.value(QLatin1String("textDocument")).toObject();
    Document document;
    document.uri = item.value(QLatin1String("uri")).toString();
    document.text = item.value(QLatin1String("text")).toString();
    const QUrl url(document.uri);
    // A document not yet saved in an editor has such a URI. Its path is then no absolute one, by
    // which filesOfProgram knows to leave the disk alone.
    if (!url.isValid() || !url.isLocalFile()) {
        // Completion and the rest still serve it from its text; no compiler reads it.
        document.path = document.uri;
        document.whyNotChecked =
            QStringLiteral("%1 is not a file (not a file: URI); it is not checked.")
                .arg(document.uri);
    } else {
        document.path = samePath(url.toLocalFile());
        document.whyNotChecked = whyNotCheckable(document.path);
    }
    // Stored before anything can fail below, so that requests are served even when the file cannot
    // be checked. Opening the same path again replaces the earlier entry.
    documents_.insert(document.path, document);
    if (!document.whyNotChecked.isEmpty()) {
        sayOnStandardError(document.whyNotChecked);
        return;
    }
    // The settings come first, since check looks in settingsProgram_ to choose what is checked.
    readSettings();
    check(document);
}

// Only the text is replaced. No check starts, and the declarations are read again when namesIn
// next finds that the text differs.
void LanguageServer::changed(const QJsonObject& params) {
    Document* document = documentOf(params, QStringLiteral("didChange"));
    if (!document)
        return;
    const QJsonArray changes = params.value(QLatin1String("contentChanges")).toArray();
    // The sync is of whole texts: the last change is the text.
    if (!changes.isEmpty())
        document->text = changes.last().toObject().value(QLatin1String("text")).toString();
}

void LanguageServer::saved(const QJsonObject& params) {
    Document* document = documentOf(params, QStringLiteral("didSave"));
    if (!document)
        return;
    // A document that is no file has nothing on disk for the compiler to read.
    if (!document->uri.startsWith(QLatin1String("file:")))
        return;
    // Asked again at each save, as the file may have come into being or gone since it was opened.
    document->whyNotChecked = whyNotCheckable(document->path);
    if (!document->whyNotChecked.isEmpty()) {
        sayOnStandardError(document->whyNotChecked);
        return;
    }
    // As in opened, the settings must be read before the check; this is also what makes a new
    // Include line count.
    readSettings();
    check(*document);
}

void LanguageServer::closed(const QJsonObject& params) {
    // From now on namesIn and textOf read this path from disk, and text that was never saved is
    // forgotten.
    if (Document* document = documentOf(params, QStringLiteral("didClose")))
        documents_.remove(document->path);
}

void LanguageServer::readSettings() {
    QString why;
    std::optional<Settings> settings = services_.readSettings(&why);
    // When the settings cannot be read, the former settings, program and include lists all stay in
    // use.
    if (!settings) {
        sayOnStandardError(why);
        return;
    }
    // Its includes as they are now: a save may have added or taken one away.
    settingsProgram_.clear();
    // programOf takes the first entry as the program's main file, so the order that filesOfSource
    // gives must be kept. Without a source path the list stays empty, and each document is then a
    // program of its own.
    if (!settings->srcPath.isEmpty()) {
        for (const QString& file : filesOfSource(QDir::fromNativeSeparators(settings->srcPath)))
            settingsProgram_ << samePath(file);
    }
    // filesOfProgram follows the includes of the other programs anew at its next call.
    programFiles_.clear();
    settings_ = settings;
    catalog_.useCompilerOf(*settings_);
}

QString LanguageServer::uriOf(const QString& path) const {
    const auto open = documents_.constFind(path);
    if (open != documents_.cend())
        return open->uri;
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QString LanguageServer::textOf(const QString& path) {
    // The editor's text goes before the file's, as it may hold changes not saved yet.
    const auto open = documents_.constFind(path);
    if (open != documents_.cend())
        return open->text;
    return namesIn(path).text;
}

// ---- Checks --------------------------------------------------------------------------------

void LanguageServer::check(const Document& document) {
    // A server that was given no startCheck does everything but checks.
    if (!services_.startCheck)
        return;
    // A newer save replaces the check under way: its answer is of an older text.
    delete running_;
    // A file of the settings' program is checked as part of that program, for which startCheck
    // gets no path. Any other file is checked by itself, as its own main file.
    const bool ofSettingsProgram = settingsProgram_.contains(document.path);
    // checkEnded gets no path with the result and goes by this member, so it must change together
    // with running_.
    checkedPath_ = document.path;
    running_ = services_.startCheck(ofSettingsProgram ? QString()
                                                      : QDir::toNativeSeparators(document.path));
    // Without a check object there is nothing to wait for, and the diagnostics shown stay.
    if (running_)
        connect(running_, &SourceCheck::ended, this, &LanguageServer::checkEnded);
}

void LanguageServer::checkEnded(const QString& output, int status, const QString& failure) {
    // This slot runs inside the check's own signal, so the check may be deleted only after control
    // is back in the event loop.
    if (running_)
        running_->deleteLater();
    running_ = nullptr;
    // The check could not be made at all, which says nothing about the source: the diagnostics
    // shown before stay.
    if (!failure.isEmpty()) {
        showMessage(1, QStringLiteral("Zandrell could not check %1: %2")
                           .arg(QDir::toNativeSeparators(checkedPath_), failure));
        return;
    }
    // The diagnostics by file path. Only the first error is read, so there are at most two files:
    // the one with the error and the one that includes it.
    QHash<QString, QJsonArray> diagnostics;
    if (const std::optional<EditorsError> error = firstEditorsError(output)) {
        // Severity 1 is an error in the protocol.
        QJsonObject diagnostic{{"range", rangeOfError(error->file, error->line, error->column)},
                               {"severity", 1},
                               {"source", "blitzcc"},
                               {"message", error->message}};
        // An error in an included file: told at the Include line too, which brings it in.
        if (const std::optional<QJsonObject> include = includeLineOf(error->file)) {
            // "path" is includeLineOf's extra for this function and no part of a protocol
            // location, so it is taken out before the location is sent.
            QJsonObject location = *include;
            location.remove("path");
            diagnostic.insert(
                "relatedInformation",
                QJsonArray{QJsonObject{{"location", location},
                                       {"message", QStringLiteral("included here")}}});
            const QJsonObject errorPlace{{"uri", uriOf(error->file)},
                                         {"range", diagnostic.value("range")}};
            diagnostics[include->value("path").toString()].append(QJsonObject{
                {"range", include->value("range")},
                {"severity", 1},
                {"source", "blitzcc"},
                {"message", QStringLiteral("In %1, line %2: %3")
                                .arg(QFileInfo(error->file).fileName())
                                .arg(error->line)
                                .arg(error->message)},
                {"relatedInformation",
                 QJsonArray{QJsonObject{{"location", errorPlace}, {"message", error->message}}}}});
        }
        diagnostics[error->file].append(diagnostic);
    } else if (status != 0) {
        // The last line of the output with text in it: "one\ntwo\n" gives "two", as trimming first
        // takes away the final line end.
        const QString last = output.trimmed().section(u'\n', -1).trimmed();
        showMessage(1,
                    QStringLiteral("The check of %1 ended with status %2 and no error line%3")
                        .arg(QDir::toNativeSeparators(checkedPath_))
                        .arg(status)
                        .arg(last.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + last));
        // Nothing is known about the source, so what was published before is neither replaced nor
        // cleared.
        return;
    }
    // A check that passes clears the file it was made for too, so that a client knows it ran.
    QSet<QString> before = std::exchange(withDiagnostics_, {});
    // Adding the checked file sends it an empty list below, even if it had no diagnostics before.
    if (diagnostics.isEmpty())
        before.insert(checkedPath_);
    // The files with news are published first and noted, so that the loop below can tell which of
    // the earlier ones are left over.
    for (auto each = diagnostics.cbegin(); each != diagnostics.cend(); ++each) {
        publish(each.key(), each.value());
        withDiagnostics_.insert(each.key());
    }
    // A client shows a file's diagnostics until it gets another list for that file. When the error
    // moves from a.bb to b.bb, b.bb gets the new list above and a.bb an empty one here.
    for (const QString& path : before) {
        if (!withDiagnostics_.contains(path))
            publish(path, {});
    }
}

QJsonObject LanguageServer::rangeOfError(const QString& file, int lineNumber, int column) {
    // Read from disk even when the document is open, since the compiler counted its lines and
    // columns there.
    GuardedFile source(file);
    QString why;
    // A file that cannot be read counts as empty, and the range is then an empty one at the start
    // of the error's line.
    const QByteArray bytes = source.read(largestSource, &why).value_or(QByteArray());
    // Judged from the whole file, as one line alone could pass for UTF-8 in a file that is not.
    const bool utf8 = isUtf8(bytes);
    const auto decode = [utf8](const QByteArray& part) {
        return utf8 ? QString::fromUtf8(part) : QString::fromLatin1(part);
    };
    // The compiler counts lines and the bytes of a line from 1.
    const int number = std::max(0, lineNumber - 1);
    // A line number past the end gives an empty line.
    QByteArray lineBytes = bytes.split('\n').value(number);
    if (lineBytes.endsWith('\r'))
        lineBytes.chop(1);
    const QString line = decode(lineBytes);
    // The bytes before the column are decoded and their characters counted. In the UTF-8 line "é =
    // x" the x is byte 6; the 5 bytes before it decode to 4 characters, so start is 4. A column
    // past the end stops at the end of the line.
    const qsizetype start =
        std::min(decode(lineBytes.left(std::max(0, column - 1))).size(), line.size());
    // The whole token the error points at.
    qsizetype end = std::min(start + 1, line.size());
    // Where no token covers the place, as in a blank, the range stays one character long, or empty
    // at the end of the line.
    for (const SourceToken& token : tokensOf(line)) {
        if (token.start <= start && start < token.start + token.length)
            end = token.start + token.length;
    }
    return range(position(line, number, start), position(line, number, end));
}

std::optional<QJsonObject> LanguageServer::includeLineOf(const QString& file) {
    const QStringList program = filesOfProgram(checkedPath_);
    // The main file is included by no other, so there is no line to point at.
    if (program.value(0) == file)
        return std::nullopt;
    // Include names count from the main file's folder, as the compilers find them.
    const QDir folder = QFileInfo(program.value(0)).absoluteDir();
    // The first Include line that names the file is taken, in the order of the program's files.
    for (const QString& including : program) {
        // Kept in a variable because the views that linesOf returns point into this text.
        const QString text = textOf(including);
        for (const auto& [number, name] : includeLinesOf(text)) {
            // With the main file C:/game/main.bb, the line Include "lib/math.bb" means
            // C:/game/lib/math.bb, even when it stands in a file inside lib.
            const QString named = QDir::cleanPath(
                QDir::isAbsolutePath(name) ? name
                                           : folder.filePath(QDir::fromNativeSeparators(name)));
            // An Include line may write a name in other letter case than the file has.
            if (named.compare(file, Qt::CaseInsensitive) != 0)
                continue;
            const QStringView line = linesOf(text).value(number);
            // The range is the whole line; "path" is for checkEnded, which files its second
            // diagnostic under it.
            return QJsonObject{
                {"uri", uriOf(including)},
                {"range", range(position(line, number, 0), position(line, number, line.size()))},
                {"path", including}};
        }
    }
    return std::nullopt;
}

// The list replaces whatever the client shows for that file, so an empty one clears it.
void LanguageServer::publish(const QString& path, const QJsonArray& diagnostics) {
    notify(QStringLiteral("textDocument/publishDiagnostics"),
           {{"uri", uriOf(path)}, {"diagnostics", diagnostics}});
}

// ---- The program's names -------------------------------------------------------------------

QString LanguageServer::programOf(const QString& path) {
    // A file that the settings' program does not contain is the main file of its own program.
    return settingsProgram_.contains(path) ? settingsProgram_.value(0) : path;
}

QStringList LanguageServer::filesOfProgram(const QString& path) {
    const QString main = programOf(path);
    // The list was made when the settings were read and starts with the main file.
    if (!settingsProgram_.isEmpty() && main == settingsProgram_.constFirst())
        return settingsProgram_;
    if (!QFileInfo(main).isAbsolute())
        return {main}; // not a file: its own text alone
    // As the compiler finds them, on disk: read again after each open and save.
    auto known = programFiles_.constFind(main);
    // Following the includes means reading files, so the list is made once for each main file and
    // kept until readSettings clears it.
    if (known == programFiles_.cend())
        known = programFiles_.insert(main, filesOfSource(main));
    return *known;
}

const LanguageServer::FileNames& LanguageServer::namesIn(const QString& path) {
    // The entry is made on first use and then brought up to date in place. The reference leads
    // into names_, so the callers finish with one file before they ask for the next.
    FileNames& names = names_[path];
    const auto open = documents_.constFind(path);
    if (open != documents_.cend()) {
        // A size of -2, which no file can have, marks names taken from an open document. Comparing
        // the texts notices each edit, and the mark makes the file on disk be read again once the
        // document is closed.
        if (names.text != open->text || names.size != -2) {
            names.text = open->text;
            names.size = -2;
            names.declarations = declarationsOf(names.text);
        }
        return names;
    }
    const QFileInfo info(path);
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    // Same size and time: the file is taken to be unchanged and is not read again.
    if (names.size == info.size() && names.modified == modified)
        return names;
    // Noted before the reading, so that a file which cannot be read counts as empty and is not
    // tried again until its size or time changes.
    names.size = info.size();
    names.modified = modified;
    GuardedFile file(path);
    QString why;
    names.text = decodeSource(file.read(largestSource, &why).value_or(QByteArray()));
    names.declarations = declarationsOf(names.text);
    return names;
}

// ---- Positions -----------------------------------------------------------------------------

qsizetype LanguageServer::indexIn(QStringView line, qsizetype character) const {
    // UTF-16 is how QString counts, so the position needs only to be kept within the line.
    if (encoding_ == Encoding::Utf16)
        return std::clamp<qsizetype>(character, 0, line.size());
    qsizetype bytes = 0;
    for (qsizetype index = 0; index < line.size(); ++index) {
        // In "é=1" character 3 is index 2, as é takes two bytes and the equals sign one. A
        // position inside a character's bytes moves to the end of that character: 1 gives index 1
        // here.
        if (bytes >= character)
            return index;
        const char16_t unit = line.at(index).unicode();
        // A surrogate pair is one character of four bytes in UTF-8 but two units of the line, so
        // the second unit is skipped here.
        if (QChar::isHighSurrogate(unit)) {
            bytes += 4;
            ++index;
        } else {
            // UTF-8 takes one byte below 0x80, two below 0x800 and three for the other single
            // units.
            bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return line.size();
}

qsizetype LanguageServer::characterOf(QStringView line, qsizetype index) const {
    // Clamped, so that a column past the end of the line gives the position of its end.
    index = std::clamp<qsizetype>(index, 0, line.size());
    if (encoding_ == Encoding::Utf16)
        return index;
    // The inverse of indexIn: in "é=1" index 2 has three bytes before it and gives 3.
    return line.left(index).toUtf8().size();
}

// Lines count from 0 here, as in the protocol; the line's text is needed only to convert the
// column.
QJsonObject LanguageServer::position(QStringView line, int number, qsizetype index) const {
    return {{"line", number}, {"character", characterOf(line, index)}};
}

// ---- Requests ------------------------------------------------------------------------------

LanguageServer::Place LanguageServer::placeOf(const QJsonObject& params) {
    Place place;
    // Not null, as request has looked for the document before it calls a handler.
    place.document = documentOf(params, QString());
    // The lines are views into the document's text and hold only while that text is unchanged,
    // which it is for the length of a request.
    place.lines = linesOf(place.document->text);
    const QJsonObject at = params.value(QLatin1String("position")).toObject();
    place.lineNumber = at.value(QLatin1String("line")).toInt();
    // A line number outside the text gives an empty line, in which every column becomes 0.
    place.lineText = place.lines.value(place.lineNumber);
    place.column = indexIn(place.lineText, at.value(QLatin1String("character")).toInt());
    return place;
}

QJsonValue LanguageServer::completion(const QJsonObject& params) {
    const auto [document, lines, lineNumber, lineText, column] = placeOf(params);
    qsizetype start = column;
    // The prefix is the part of a name to the left of the cursor: in "x = Gra" with the cursor at
    // 7 it starts at 4 and is "Gra". An empty prefix fits every name.
    while (start > 0 && isNameCharacter(lineText.at(start - 1)))
        --start;
    const QStringView prefix = lineText.sliced(start, column - start);
    QJsonArray items;
    QSet<QString> offered;
    for (const QString& file : filesOfProgram(document->path)) {
        for (const Declaration& declaration : namesIn(file).declarations) {
            if (!declaration.name.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            // Name and kind together: a function and a label of one name are both offered, but a
            // field "x" of two types only once, with the first type in its detail.
            const QString key = declaration.name.toLower() + u'/' +
                                QString::number(static_cast<int>(declaration.kind));
            if (offered.contains(key))
                continue;
            offered.insert(key);
            QJsonObject item{{"label", declaration.name},
                             {"kind", completionKindOf(declaration.kind)},
                             {"detail", declaration.syntax}};
            // A field's own line does not tell which type it belongs to, so the detail names it,
            // as in "Enemy\health".
            if (declaration.kind == Declaration::Kind::Field)
                item.insert("detail", declaration.container + u'\\' + declaration.name);
            items.append(item);
        }
    }
    for (const CommandSyntax& command : catalog_.commands()) {
        if (!command.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // A command with parameters is shown as a function (3), one without as a keyword (14).
        items.append(QJsonObject{{"label", command.name},
                                 {"kind", command.parameters.isEmpty() ? 14 : 3},
                                 {"detail", command.line}});
    }
    // While the compiler is still listing its commands, the client asks again.
    return QJsonObject{{"isIncomplete", catalog_.isListing()}, {"items", items}};
}

QJsonValue LanguageServer::signatureHelp(const QJsonObject& params) {
    const auto [document, lines, lineNumber, lineText, column] = placeOf(params);
    // The innermost call comes first. When its name is unknown, the call around it is tried, so
    // some help can still appear.
    for (const CallAt& call : callsAt(lineText, column)) {
        std::optional<CommandSyntax> syntax;
        for (const QString& file : filesOfProgram(document->path)) {
            for (const Declaration& declaration : namesIn(file).declarations) {
                if (declaration.kind == Declaration::Kind::Function &&
                    declaration.name.compare(call.name, Qt::CaseInsensitive) == 0)
                    syntax = parseCommandSyntax(declaration.syntax);
            }
        }
        // The program's own functions go before the compiler's commands of the same name.
        if (!syntax) {
            if (const CommandSyntax* command = catalog_.find(call.name))
                syntax = *command;
        }
        if (!syntax)
            continue;
        QJsonArray parameters;
        // A parameter is given as a pair of offsets into the signature's label, counted in the
        // client's encoding: width in "Graphics3D width,height" is 11 to 16.
        for (const CommandSyntax::Parameter& parameter : syntax->parameters)
            parameters.append(
                QJsonObject{{"label", QJsonArray{characterOf(syntax->line, parameter.start),
                                                 characterOf(syntax->line, parameter.end)}}});
        // Arguments beyond the last parameter keep the last one marked: place 4 of two parameters
        // becomes 1. Without parameters the result is 0.
        const int active =
            std::clamp<int>(call.activeParameter, 0, std::max<int>(0, int(parameters.size()) - 1));
        // The active parameter is given both for the signature and for the whole answer, as a
        // client may read either.
        return QJsonObject{{"signatures", QJsonArray{QJsonObject{{"label", syntax->line},
                                                                 {"parameters", parameters},
                                                                 {"activeParameter", active}}}},
                           {"activeSignature", 0},
                           {"activeParameter", active}};
    }
    return QJsonValue::Null;
}

QJsonValue LanguageServer::hover(const QJsonObject& params) {
    const auto [document, lines, lineNumber, lineText, column] = placeOf(params);
    const WordAt word = wordAt(lineText, column);
    if (word.word.isEmpty())
        return QJsonValue::Null;
    // All declarations of the name are shown, one below the other, since a field and a function,
    // for example, may share it.
    QStringList shown;
    for (const QString& file : filesOfProgram(document->path)) {
        for (const Declaration& declaration : namesIn(file).declarations) {
            if (declaration.name.compare(word.word, Qt::CaseInsensitive) == 0)
                shown << declaration.syntax;
        }
    }
    // The compiler's command is shown only when the program declares nothing of that name.
    if (shown.isEmpty()) {
        if (const CommandSyntax* command = catalog_.find(word.word))
            shown << command->line;
    }
    if (shown.isEmpty())
        return QJsonValue::Null;
    const QString text = shown.join(u'\n');
    // The code fence is for markdown alone; a plain text client would show its backquotes. The
    // range is the word, which the client may mark.
    return QJsonObject{
        {"contents",
         QJsonObject{{"kind", markdownHover_ ? "markdown" : "plaintext"},
                     {"value",
                      markdownHover_ ? QStringLiteral("```blitzbasic\n%1\n```").arg(text) : text}}},
        {"range", range(position(lineText, lineNumber, word.start),
                        position(lineText, lineNumber, word.start + word.word.size()))}};
}

QJsonValue LanguageServer::documentSymbols(const QJsonObject& params) {
    Document* document = documentOf(params, QString());
    const QList<QStringView> lines = linesOf(document->text);
    QJsonArray symbols;
    // The fields of the Type being read gather here; typeAt is that Type's place in symbols, or -1
    // when there is none.
    QJsonArray fields;
    qsizetype typeAt = -1;
    // The range runs from the start of the first line to the end of the last, so it holds the
    // selection range, the name alone, as the protocol requires.
    const auto symbolOf = [&](const Declaration& declaration) {
        const QStringView line = lines.value(declaration.line);
        const QStringView endLine = lines.value(declaration.endLine);
        return QJsonObject{
            {"name", declaration.name},
            {"detail", declaration.syntax},
            {"kind", symbolKindOf(declaration.kind)},
            {"range", range(position(line, declaration.line, 0),
                            position(endLine, declaration.endLine, endLine.size()))},
            {"selectionRange", range(position(line, declaration.line, declaration.column),
                                     position(line, declaration.line,
                                              declaration.column + declaration.name.size()))}};
    };
    // A QJsonArray gives out copies, so the Type is taken out, given its children and put back.
    const auto closeType = [&] {
        if (typeAt < 0)
            return;
        QJsonObject type = symbols.at(typeAt).toObject();
        type.insert("children", fields);
        symbols.replace(typeAt, type);
        fields = {};
        typeAt = -1;
    };
    for (const Declaration& declaration : namesIn(document->path).declarations) {
        // A field goes under the Type before it; one that follows no Type stands by itself in the
        // list.
        if (declaration.kind == Declaration::Kind::Field && typeAt >= 0) {
            fields.append(symbolOf(declaration));
            continue;
        }
        // Any declaration other than a field ends the Type before it, even another Type.
        closeType();
        symbols.append(symbolOf(declaration));
        if (declaration.kind == Declaration::Kind::Type)
            typeAt = symbols.size() - 1;
    }
    // A Type that is the last declaration still waits for its fields.
    closeType();
    return symbols;
}

QJsonValue LanguageServer::definition(const QJsonObject& params) {
    const auto [document, lines, lineNumber, lineText, column] = placeOf(params);
    const WordAt word = wordAt(lineText, column);
    // Each declaration of the name is a place of its own. A compiler command has no source, so it
    // gives an empty list.
    QJsonArray locations;
    if (word.word.isEmpty())
        return locations;
    for (const QString& file : filesOfProgram(document->path)) {
        const FileNames& names = namesIn(file);
        // The lines come from the same text that the declarations were read from, so that their
        // line numbers fit.
        const QList<QStringView> fileLines = linesOf(names.text);
        for (const Declaration& declaration : names.declarations) {
            if (declaration.name.compare(word.word, Qt::CaseInsensitive) != 0)
                continue;
            const QStringView line = fileLines.value(declaration.line);
            locations.append(QJsonObject{
                {"uri", uriOf(file)},
                {"range", range(position(line, declaration.line, declaration.column),
                                position(line, declaration.line,
                                         declaration.column + declaration.name.size()))}});
        }
    }
    return locations;
}

QJsonValue LanguageServer::semanticTokens(const QJsonObject& params) {
    Document* document = documentOf(params, QString());
    // Names are gathered from the whole program in lower case, so a function declared in an
    // included file is marked in this one too.
    QSet<QString> functions;
    QSet<QString> types;
    for (const QString& file : filesOfProgram(document->path)) {
        for (const Declaration& declaration : namesIn(file).declarations) {
            if (declaration.kind == Declaration::Kind::Function)
                functions.insert(declaration.name.toLower());
            else if (declaration.kind == Declaration::Kind::Type)
                types.insert(declaration.name.toLower());
        }
    }
    // Each token is five numbers: lines since the last token, start, length, type and modifiers.
    // The start counts from the last token's start when both are on one line: tokens at 4 and 10
    // of a line give 4 and then 6.
    QJsonArray data;
    int previousLine = 0;
    qsizetype previousStart = 0;
    const QList<QStringView> lines = linesOf(document->text);
    for (int number = 0; number < lines.size(); ++number) {
        const QStringView line = lines.at(number);
        for (const SourceToken& token : tokensOf(line)) {
            int type = -1;
            int modifiers = 0;
            const QStringView text = line.sliced(token.start, token.length);
            switch (token.kind) {
            case SourceToken::Kind::Name: {
                const QString lower = text.toString().toLower();
                // The order decides for a name that is several things: the language's words come
                // first, then the program's functions and types, and the compiler's commands last.
                // A name that is none of them is not marked.
                if (isLanguageKeyword(text))
                    type = KeywordToken;
                else if (functions.contains(lower))
                    type = FunctionToken;
                else if (types.contains(lower))
                    type = TypeToken;
                else if (catalog_.find(text)) {
                    type = FunctionToken;
                    // Bit 0 is defaultLibrary, which sets a compiler's command apart from the
                    // program's own functions.
                    modifiers = 1;
                }
                break;
            }
            case SourceToken::Kind::String:
                type = StringToken;
                break;
            case SourceToken::Kind::Number:
                type = NumberToken;
                break;
            case SourceToken::Kind::Comment:
                type = CommentToken;
                break;
            case SourceToken::Kind::Label:
                // The legend has no type for labels, so they go as variables.
                type = VariableToken;
                break;
            case SourceToken::Kind::Symbol:
                break;
            }
            // Skipped without touching previousLine and previousStart, since the next token counts
            // from the last one sent.
            if (type < 0)
                continue;
            const qsizetype start = characterOf(line, token.start);
            // The length is the difference of two converted places, so it is right for characters
            // of several bytes as well.
            const qsizetype length = characterOf(line, token.start + token.length) - start;
            data.append(number - previousLine);
            data.append(number == previousLine ? start - previousStart : start);
            data.append(length);
            data.append(type);
            data.append(modifiers);
            previousLine = number;
            previousStart = start;
        }
    }
    return QJsonObject{{"data", data}};
}
