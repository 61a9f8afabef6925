/*
 * Turns build requests and answers into lines of text and back, keeping nothing between calls. A
 * command writes with request() and the launcher reads with parseRequest(); answers go the other
 * way, through the small writers and parseAnswer(). A request with anything unexpected in it
 * yields nothing at all, while an unreadable answer becomes Unknown, which readAnswers passes
 * over.
 */
#include "build_protocol.h"

#include <QByteArrayList>
#include <QDeadlineTimer>

namespace build_protocol {

namespace {

// Read in both directions: an action without a row here would be sent as an empty word, which
// parseRequest turns down.
constexpr std::pair<BuildAction, const char*> actionNames[] = {{BuildAction::Run, "run"},
                                                               {BuildAction::Debug, "debug"},
                                                               {BuildAction::Exe, "exe"},
                                                               {BuildAction::Check, "check"}};

// Base64 has no blank, line end or "-", so a text stays one word and is never taken for the "-" of
// no file.
QByteArray encoded(const QString& text) {
    return text.toUtf8().toBase64();
}

std::optional<QString> decoded(const QByteArray& base64) {
    // Without the abort option Qt skips invalid characters, and a damaged text would decode to a
    // different one.
    const auto result =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return QString::fromUtf8(*result);
}

} // namespace

QByteArray request(const Request& request) {
    QByteArray name;
    for (const auto& [action, each] : actionNames) {
        if (action == request.action)
            name = each;
    }
    // A Check without a file, awaited until 4500, gives "build 1 check - 4500".
    return "build 1 " + name + ' ' + (request.file.isEmpty() ? "-" : encoded(request.file)) + ' ' +
           QByteArray::number(request.notAfterMs) + '\n';
}

bool Request::stillAwaited() const {
    return QDeadlineTimer::current().deadline() < notAfterMs;
}

std::optional<Request> parseRequest(const QByteArray& line) {
    // A line cut short could still end in a valid number, 45 for 4500.
    if (!line.endsWith('\n'))
        return std::nullopt;
    // Empty words are kept, so a doubled blank makes six words and fails the count.
    const QByteArrayList words = line.chopped(1).split(' ');
    Request parsed;
    if (words.size() != 5 || words.at(0) != "build" || words.at(1) != "1")
        return std::nullopt;
    bool isNumber = false;
    parsed.notAfterMs = words.at(4).toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    bool known = false;
    for (const auto& [action, name] : actionNames) {
        if (words.at(2) == name) {
            parsed.action = action;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    if (words.at(3) != "-") {
        const std::optional<QString> file = decoded(words.at(3));
        // No file has "-" as its one spelling; a null character would end the path early in system
        // calls.
        if (!file || file->isEmpty() || file->contains(QChar(0)))
            return std::nullopt;
        parsed.file = *file;
    }
    return parsed;
}

QByteArray started() {
    return "started\n";
}

QByteArray refused(const QString& why) {
    return "refused " + encoded(why) + '\n';
}

QByteArray output(const QString& text) {
    return "output " + encoded(text) + '\n';
}

QByteArray errorLine(const QString& line) {
    return "error " + encoded(line) + '\n';
}

QByteArray status(int status) {
    return "status " + QByteArray::number(status) + '\n';
}

QByteArray alive(int intervalMs) {
    return "alive " + QByteArray::number(intervalMs) + '\n';
}

Answer parseAnswer(const QByteArray& line) {
    const QByteArray content = line.endsWith('\n') ? line.chopped(1) : line;
    const qsizetype blank = content.indexOf(' ');
    const QByteArray kind = blank < 0 ? content : content.left(blank);
    const QByteArray rest = blank < 0 ? QByteArray() : content.mid(blank + 1);
    if (kind == "started" && rest.isEmpty())
        return {Answer::Kind::Started, {}, 0, 0};
    if (kind == "status") {
        bool ok = false;
        const int value = rest.toInt(&ok);
        // A bad number must not pass for status 0.
        return ok ? Answer{Answer::Kind::Status, {}, value, 0} : Answer{};
    }
    if (kind == "alive") {
        bool ok = false;
        const int interval = rest.toInt(&ok);
        // readAnswers multiplies the interval into its timeout: 2000 ms gives 20 s of silence.
        if (!ok || interval <= 0)
            return {};
        return {Answer::Kind::Alive, {}, 0, interval};
    }
    const Answer::Kind textKind = kind == "refused"  ? Answer::Kind::Refused
                                  : kind == "output" ? Answer::Kind::Output
                                  : kind == "error"  ? Answer::Kind::Error
                                                     : Answer::Kind::Unknown;
    if (textKind != Answer::Kind::Unknown) {
        const std::optional<QString> text = decoded(rest);
        if (!text)
            return {};
        return {textKind, *text, 0, 0};
    }
    return {};
}

} // namespace build_protocol
