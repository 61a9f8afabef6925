#include "error_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Way {
    drop,         // nowhere to write: no standard error, or a pipe without a reader
    write,        // a file or a device that does not make writers wait
    nonBlocking,  // a pipe or terminal, through a description of our own
    send,         // a socket (the journal's, under a service manager)
    whenWritable, // a pipe or terminal that could not be opened again: only when it has room
};

Way way = Way::write;
int descriptor = STDERR_FILENO;

// A second description of the same pipe or terminal: its non-blocking mode is its own, so
// the launcher's standard error, which the compilers inherit, stays as it was.
int openNonBlocking() {
    return ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void chooseWay() {
    struct stat status {};
    if (::fstat(STDERR_FILENO, &status) != 0) {
        way = Way::drop;
        return;
    }
    if (S_ISSOCK(status.st_mode)) {
        way = Way::send;
    } else if (S_ISFIFO(status.st_mode) || ::isatty(STDERR_FILENO)) {
        descriptor = openNonBlocking();
        if (descriptor >= 0) {
            way = Way::nonBlocking;
        } else {
            // No reader is left on the pipe: no message could ever be read.
            way = errno == ENXIO ? Way::drop : Way::whenWritable;
            descriptor = STDERR_FILENO;
        }
    }
}

// Writes what fits now and drops the rest; stdio is told that all of it went out.
ssize_t writeWithoutWaiting(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size && way != Way::drop) {
        if (way == Way::whenWritable) {
            pollfd writable{descriptor, POLLOUT, 0};
            if (::poll(&writable, 1, 0) != 1 || !(writable.revents & POLLOUT))
                break;
        }
        const ssize_t written = way == Way::send ? ::send(descriptor, data + done, size - done,
                                                          MSG_DONTWAIT | MSG_NOSIGNAL)
                                                 : ::write(descriptor, data + done, size - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return static_cast<ssize_t>(size);
}

} // namespace

void keepErrorOutputFromBlocking() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::signal(SIGPIPE, SIG_IGN);
    chooseWay();
    // Every message goes through the C library's stderr, the toolkit's too: that stream now
    // writes through writeWithoutWaiting. A line is written in one piece.
    cookie_io_functions_t functions{};
    functions.write = writeWithoutWaiting;
    if (FILE* stream = ::fopencookie(nullptr, "w", functions)) {
        std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
        std::fflush(stderr);
        stderr = stream;
    }
}
