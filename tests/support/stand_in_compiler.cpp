// Stands in for a compiler in the tests and the benchmark. The first thing it does is read
// the monotonic clock; then it records the start as one file in "<its own path>.calls/":
//   clock=<ns>\0 pid=<pid>\0 cwd=<working folder>\0 fds=<which of 0,1,2 are open>\0
//   sigign=<ignored signals, hex as in /proc>\0 arg=<argument>\0 ... env=<NAME=value>\0 ...
// (each item ended by a NUL byte, no blanks between them), written under a temporary name
// and renamed, so that a reader never sees half a record and many copies never mix.
// What it then does is set by files beside it, when they exist:
//   <self>.stdout   copied to its standard output     <self>.status   its exit status
//   <self>.hold     while it exists (at most a minute), it runs on after its output, as a
//                   compiler does while it runs the program it made
//   <self>.lines    a number N: after its output it writes "line 1" to "line N" to its
//                   standard output, one every 100 ms, as a running game does, and appends
//                   "<pid> <n>" to <self>.written after each line that was written, and
//                   "<pid> end" after the last
//   <self>.commands for "+k", the commands with their syntax, one a line, as a compiler
//                   lists them (a few of Blitz3D's when the file is not there); "-k" gives
//                   their names alone. Either prints only that and ends with 0.
// Plain POSIX calls only, linked statically: a start costs little more than the exec.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

std::string self() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string readWhole(const std::string& path) {
    std::string content;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t length;
    while ((length = read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(length));
    close(fd);
    return content;
}

std::string ignoredSignals() {
    const std::string status = readWhole("/proc/self/status");
    const size_t at = status.find("SigIgn:");
    if (at == std::string::npos)
        return {};
    size_t begin = at + 7;
    while (begin < status.size() && (status[begin] == '\t' || status[begin] == ' '))
        ++begin;
    return status.substr(begin, status.find('\n', begin) - begin);
}

void add(std::string& record, const char* tag, const std::string& value) {
    record += tag;
    record += '=';
    record += value;
    record += '\0';
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A few lines of a Blitz3D compiler's "+k", in its own form.
const char* const someCommands = "Abs\nAnd\nFunction\nGraphics3D width,height[,depth][,mode]\n"
                                 "Text x,y,text$[,xPos][,yPos]\nPrint [string$]\n"
                                 "Rect x,y,width,height[,solid]\nFlip [vwait]\n"
                                 "Blitz_TerrainX# ( terrain,world_x#,world_y#,world_z# )\n";

int listCommands(const std::string& path, bool withSyntax) {
    std::string commands = readWhole(path + ".commands");
    if (commands.empty())
        commands = someCommands;
    if (withSyntax)
        return writeAll(1, commands) ? 0 : 3;
    std::string names;
    size_t start = 0;
    while (start < commands.size()) {
        size_t end = commands.find('\n', start);
        if (end == std::string::npos)
            end = commands.size();
        size_t name = start;
        while (name < end &&
               (isalnum(static_cast<unsigned char>(commands[name])) || commands[name] == '_'))
            ++name;
        names += commands.substr(start, name - start) + "\n";
        start = end + 1;
    }
    return writeAll(1, names) ? 0 : 3;
}

} // namespace

int main(int argc, char* argv[]) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long clockNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;

    const std::string path = self();
    if (path.empty())
        return 2;
    std::string record;
    add(record, "clock", std::to_string(clockNs));
    add(record, "pid", std::to_string(getpid()));
    char cwd[4096];
    add(record, "cwd", getcwd(cwd, sizeof cwd) ? cwd : "");
    std::string fds;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            fds += static_cast<char>('0' + fd);
    }
    add(record, "fds", fds);
    add(record, "sigign", ignoredSignals());
    for (int i = 1; i < argc; ++i)
        add(record, "arg", argv[i]);
    for (char** variable = environ; *variable; ++variable)
        add(record, "env", *variable);

    const std::string calls = path + ".calls";
    mkdir(calls.c_str(), 0755);
    const std::string name = calls + "/" + std::to_string(clockNs) + "-" + std::to_string(getpid());
    const std::string temporary = name + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 2;
    const bool written = writeAll(fd, record);
    close(fd);
    if (!written || rename(temporary.c_str(), name.c_str()) != 0)
        return 2;

    if (argc == 2 && (std::strcmp(argv[1], "+k") == 0 || std::strcmp(argv[1], "-k") == 0))
        return listCommands(path, argv[1][0] == '+');

    const std::string output = readWhole(path + ".stdout");
    if (!output.empty())
        writeAll(1, output);
    const std::string lines = readWhole(path + ".lines");
    if (!lines.empty()) {
        const int written =
            open((path + ".written").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const std::string pid = std::to_string(getpid());
        const int count = std::atoi(lines.c_str());
        for (int n = 1; n <= count; ++n) {
            if (n > 1) {
                const timespec pause{0, 100000000};
                nanosleep(&pause, nullptr);
            }
            if (!writeAll(1, "line " + std::to_string(n) + "\n"))
                return 3;
            writeAll(written, pid + " " + std::to_string(n) + "\n");
        }
        writeAll(written, pid + " end\n");
        close(written);
    }
    const std::string hold = path + ".hold";
    for (int waited = 0; waited < 6000 && access(hold.c_str(), F_OK) == 0; ++waited) {
        const timespec pause{0, 10000000};
        nanosleep(&pause, nullptr);
    }
    const std::string status = readWhole(path + ".status");
    return status.empty() ? 0 : std::atoi(status.c_str());
}
