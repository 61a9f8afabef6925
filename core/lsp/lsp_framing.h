#pragma once

#include <QByteArray>
#include <QString>

// The language server's messages as they come on its input: a header of "Name: value" lines,
// of which Content-Length gives the size of the body, an empty line, then the body. Bytes are
// fed as they are read; each complete body is taken out in turn. A stream that cannot go on
// (no Content-Length, a length the server will not read, a header that never ends) is told
// once as a fatal error: after it, nothing in the stream can be trusted to start a message.
class MessageFraming {
public:
    // No request of the protocol comes near this; a larger one is refused before its body is
    // read.
    static constexpr qint64 largestMessage = 64 * 1024 * 1024;
    // A header is two short lines.
    static constexpr qsizetype largestHeader = 8 * 1024;

    struct Next {
        enum class Kind { Message, NeedMore, Fatal };
        Kind kind = Kind::NeedMore;
        QByteArray body;
        QString error; // of Fatal
    };

    void append(const char* data, qsizetype length);
    Next next();
    // At the end of the input: empty when it ended between messages, else what was cut short.
    QString endOfInput() const;

private:
    QByteArray buffer_;
    qint64 bodyLength_ = -1; // of the message whose header was read; -1 while in a header
    bool failed_ = false;
};
