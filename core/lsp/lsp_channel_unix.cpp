/*
 * Moves the protocol's two streams to private descriptors, then points 0 and 1 elsewhere. take()
 * must succeed first, because read() and write() work on the descriptors it stores. Both retry a
 * call that a signal interrupted.
 */
#include "lsp_channel.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int input = -1;
int output = -1;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

namespace lsp_channel {

bool take(QString* why) {
    // A client gone while an answer is written is seen by the write, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The copies get numbers from 3 up, clear of the standard ones, and close on exec. The dup2
    // calls below leave 0 and 1 without that flag, so started programs do inherit those.
    input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || output < 0 || nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0 ||
        ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        *why = QStringLiteral("cannot take the standard input and output for the protocol: %1")
                   .arg(systemMessage(errno));
        return false;
    }
    ::close(nothing);
    return true;
}

qint64 read(char* data, qint64 size, QString* why) {
    for (;;) {
        const ssize_t length = ::read(input, data, static_cast<size_t>(size));
        if (length >= 0)
            return length;
        if (errno == EINTR)
            continue;
        *why = systemMessage(errno);
        return -1;
    }
}

bool write(const char* data, qint64 size) {
    while (size > 0) {
        // May take only part: with 10 bytes left and 4 accepted, the next pass sends the other 6.
        const ssize_t length = ::write(output, data, static_cast<size_t>(size));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return false;
        data += length;
        size -= length;
    }
    return true;
}

} // namespace lsp_channel
