// Stands in for a compiler in the fault tests and the benchmark. The first thing it does is
// read the monotonic clock; then it appends one line to "<its own path>.log":
//   <start time in ns> <pid> <arguments separated by blanks>
// A single write with O_APPEND, so that many copies running at once never mix their lines.
// Plain POSIX calls only, linked statically: the start costs little more than the exec.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);

    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 5);
    if (length <= 0)
        return 2;
    std::memcpy(self + length, ".log", 5);

    char line[8192];
    int used = std::snprintf(line, sizeof line, "%lld %d",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                             static_cast<int>(getpid()));
    for (int i = 1; i < argc && used < static_cast<int>(sizeof line) - 2; ++i)
        used +=
            std::snprintf(line + used, sizeof line - static_cast<size_t>(used) - 1, " %s", argv[i]);
    if (used > static_cast<int>(sizeof line) - 2)
        used = static_cast<int>(sizeof line) - 2;
    line[used++] = '\n';

    const int fd = open(self, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 2;
    const bool written = write(fd, line, static_cast<size_t>(used)) == used;
    close(fd);
    return written ? 0 : 2;
}
