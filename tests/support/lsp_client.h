#pragma once

// A language server client for the tests and the benchmark: zandrell --lsp started from the
// launcher fixture's copy, its messages written and read as the protocol frames them.

#include "launcher_fixture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QUrl>

#include <functional>

class LspClient {
public:
    // Starts the server of `launcher`'s copy, with no display (so that no running launcher is
    // asked) and the cache folder `cacheFolder`.
    LspClient(launcher_fixture::Launcher& launcher, const QString& cacheFolder)
        : launcher_(launcher) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheFolder);
        launcher.process().setProcessEnvironment(environment);
        launcher.setArguments({QStringLiteral("--lsp")});
        launcher.start();
    }

    QProcess& process() { return launcher_.process(); }

    void sendRaw(const QByteArray& bytes) { process().write(bytes); }
    void send(const QJsonObject& message) {
        QJsonObject full = message;
        full.insert("jsonrpc", "2.0");
        const QByteArray body = QJsonDocument(full).toJson(QJsonDocument::Compact);
        sendRaw("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    int request(const QString& method, const QJsonObject& params = {}) {
        const int id = ++lastId_;
        send({{"id", id}, {"method", method}, {"params", params}});
        return id;
    }
    void notify(const QString& method, const QJsonObject& params = {}) {
        send({{"method", method}, {"params", params}});
    }

    // The messages the server has sent so far.
    const QList<QJsonObject>& messages() {
        read();
        return messages_;
    }
    // The first message since `from` that `matches`, waited for; an empty object when none
    // came.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& matches,
                        qsizetype* from = nullptr, int timeoutMs = launcher_fixture::patienceMs) {
        const qsizetype start = from ? *from : 0;
        QDeadlineTimer deadline(timeoutMs);
        for (qsizetype next = start;;) {
            read();
            for (; next < messages_.size(); ++next) {
                if (matches(messages_.at(next))) {
                    if (from)
                        *from = next + 1;
                    return messages_.at(next);
                }
            }
            if (deadline.hasExpired() || process().state() == QProcess::NotRunning)
                return {};
            // Woken by the server's next bytes, not by a clock.
            process().waitForReadyRead(
                static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        }
    }
    QJsonObject waitForReply(int id) {
        return waitFor([id](const QJsonObject& m) {
            return m.value("id").toInt(-1) == id && !m.contains("method");
        });
    }
    // The next diagnostics published for `path` after the `*from`th message.
    QJsonArray waitForDiagnostics(const QString& path, qsizetype* from) {
        return waitFor(
                   [uri = uriOf(path)](const QJsonObject& m) {
                       return m.value("method") == "textDocument/publishDiagnostics" &&
                              m.value("params").toObject().value("uri") == uri;
                   },
                   from)
            .value("params")
            .toObject()
            .value("diagnostics")
            .toArray();
    }

    QJsonObject initialize(const QJsonObject& capabilities = {}) {
        const QJsonObject reply = waitForReply(request(
            "initialize", {{"processId", QJsonValue::Null}, {"capabilities", capabilities}}));
        notify("initialized");
        return reply;
    }
    static QString uriOf(const QString& path) {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    void open(const QString& uri, const QString& text) {
        notify("textDocument/didOpen",
               {{"textDocument",
                 QJsonObject{
                     {"uri", uri}, {"languageId", "blitzbasic"}, {"version", 1}, {"text", text}}}});
    }
    void save(const QString& uri) {
        notify("textDocument/didSave", {{"textDocument", QJsonObject{{"uri", uri}}}});
    }
    // A request at a place of an open document.
    QJsonObject requestAt(const QString& method, const QString& uri, int line, int character) {
        return waitForReply(
            request(method, {{"textDocument", QJsonObject{{"uri", uri}}},
                             {"position", QJsonObject{{"line", line}, {"character", character}}}}));
    }

    bool waitForExit() {
        return launcher_fixture::waitFor([&] { return process().state() == QProcess::NotRunning; });
    }
    QString standardError() { return launcher_.standardError(); }
    // What came on the server's output that is not a whole message: nothing, ever.
    QByteArray unframed() {
        read();
        return buffer_;
    }

private:
    void read() {
        buffer_ += process().readAllStandardOutput();
        for (;;) {
            const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray header = buffer_.left(headerEnd);
            const qsizetype at = header.indexOf("Content-Length: ");
            const qsizetype length =
                at < 0 ? -1 : header.mid(at + 16).split('\r').value(0).toLongLong();
            if (length < 0 || buffer_.size() < headerEnd + 4 + length)
                return;
            messages_ << QJsonDocument::fromJson(buffer_.mid(headerEnd + 4, length)).object();
            buffer_.remove(0, headerEnd + 4 + length);
        }
    }

    launcher_fixture::Launcher& launcher_;
    QByteArray buffer_;
    QList<QJsonObject> messages_;
    int lastId_ = 0;
};
