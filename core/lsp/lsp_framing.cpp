/*
 * Cuts a byte stream into message bodies, keeping in one buffer what has been read and not yet
 * taken out. After each append(), next() is called until it reports NeedMore, because one append
 * can complete several messages. next() switches between two states told by bodyLength_: negative
 * while it looks for the end of a header, otherwise the number of body bytes it waits for. A fatal
 * error sets failed_ for good, and append() then drops its bytes.
 */
#include "lsp_framing.h"

#include <QList>

namespace {

MessageFraming::Next fatal(const QString& error) {
    return {MessageFraming::Next::Kind::Fatal, {}, error};
}

} // namespace

void MessageFraming::append(const char* data, qsizetype length) {
    if (!failed_)
        buffer_.append(data, length);
}

MessageFraming::Next MessageFraming::next() {
    // The call that set failed_ already handed out the error; later ones get NeedMore, the default
    // kind.
    if (failed_)
        return {};
    if (bodyLength_ < 0) {
        // Lines end with CR LF; a client that writes a bare LF is understood too. Blank lines
        // between messages are let pass.
        qsizetype end = -1;
        qsizetype bodyStart = -1;
        qsizetype lineStart = 0;
        for (qsizetype at = buffer_.indexOf('\n'); at >= 0; at = buffer_.indexOf('\n', at + 1)) {
            const bool blank = buffer_.mid(lineStart, at - lineStart).trimmed().isEmpty();
            // With "Content-Length: 2\r\n\r\n{}" the first line feed is at 18, so lineStart
            // becomes 19; the next, at 20, closes a blank line and gives end 19 and bodyStart 21.
            if (blank && lineStart > 0) {
                end = lineStart;
                bodyStart = at + 1;
                break;
            }
            if (blank) {
                // Removing bytes shifts the rest, so the search starts over: with at at -1, both
                // the next search and lineStart begin at 0.
                buffer_.remove(0, at + 1);
                at = -1;
            }
            lineStart = at + 1;
        }
        if (end < 0) {
            if (buffer_.size() > largestHeader) {
                failed_ = true;
                return fatal(QStringLiteral("the client sent a header of more than %1 bytes "
                                            "without an end; the server ends.")
                                 .arg(largestHeader));
            }
            return {};
        }
        // Stays -1 when no line gives a length, which keeps 0 valid for an empty body. If the
        // field is repeated, the last value counts.
        qint64 length = -1;
        for (const QByteArray& raw : buffer_.left(end).split('\n')) {
            const QByteArray line = raw.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
                continue;
            bool ok = false;
            const QByteArray value = line.mid(colon + 1).trimmed();
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                failed_ = true;
                return fatal(QStringLiteral("the client sent Content-Length \"%1\", which is "
                                            "not a length; the server ends.")
                                 .arg(QString::fromLatin1(value.left(40))));
            }
        }
        if (length < 0) {
            failed_ = true;
            return fatal(QStringLiteral("the client sent a header without Content-Length, so "
                                        "the message's end cannot be known; the server ends."));
        }
        if (length > largestMessage) {
            failed_ = true;
            buffer_.clear();
            return fatal(QStringLiteral("the client announced a message of %1 bytes, more "
                                        "than the %2 MiB this server reads; the server ends.")
                             .arg(length)
                             .arg(largestMessage >> 20));
        }
        // Kept between calls, so a body that arrives in pieces does not have its header looked for
        // again.
        bodyLength_ = length;
        buffer_.remove(0, bodyStart);
    }
    if (buffer_.size() < bodyLength_)
        return {};
    Next message{Next::Kind::Message, buffer_.left(bodyLength_), {}};
    buffer_.remove(0, bodyLength_);
    bodyLength_ = -1;
    return message;
}

QString MessageFraming::endOfInput() const {
    if (failed_)
        return {};
    if (bodyLength_ >= 0)
        return QStringLiteral("the client's input ended %1 bytes into a message of %2; the "
                              "server ends.")
            .arg(buffer_.size())
            .arg(bodyLength_);
    // Trimmed, so that line ends left after the last message still count as a clean end.
    if (!buffer_.trimmed().isEmpty())
        return QStringLiteral("the client's input ended inside a message's header; the "
                              "server ends.");
    return {};
}
