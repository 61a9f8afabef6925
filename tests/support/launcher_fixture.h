#pragma once

// Runs the real launcher for a test: a copy of the executable in a temporary folder with a
// "bcc.cfg" beside it (and, if asked, the stand-in compiler), started as a child process on
// the test's X display; the test waits for its window, ends it by any way out and reads the
// file back.

#include "stand_in.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher_fixture {

// A caption as an anchored POSIX regular expression, for xdotool's --name.
inline QString exactName(const QString& caption) {
    QString pattern = QStringLiteral("^");
    for (const QChar c : caption) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += u'\\';
        pattern += c;
    }
    return pattern + u'$';
}

using ::readFile;
using ::writeFile;

// Runs a helper program (xdotool, wmctrl...) and returns its standard output, trimmed.
inline QString run(const QString& program, const QStringList& arguments, int timeoutMs = 30000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Polls `condition` until it holds, letting events run meanwhile.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// Counts the times a file in a folder is written: replaced by a rename or closed after
// writing in place. A save may rename its still open file into place and close it after (Qt
// 6.8 for Windows does, under wine): that close, of a handle never opened under this name, is
// the same save.
class WriteCounter {
public:
    WriteCounter(const QString& folder, const QString& fileName)
        : name_(fileName.toLocal8Bit()) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                          IN_MOVED_TO | IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    }
    ~WriteCounter() { ::close(fd_); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    int count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + event->len;
                if (!event->len || name_ != event->name)
                    continue;
                if (event->mask & IN_MOVED_TO) {
                    ++count_;
                } else if (event->mask & IN_OPEN) {
                    ++open_;
                } else if (open_ > 0) {
                    --open_;
                    if (event->mask & IN_CLOSE_WRITE)
                        ++count_;
                }
            }
        }
        return count_;
    }

private:
    int fd_ = -1;
    QByteArray name_;
    int count_ = 0;
    int open_ = 0; // handles opened under the file's name and not yet closed
};

inline QRect geometryOf(const QString& window) {
    // xwininfo's absolute position; xdotool's is off by the frame under some window managers.
    QRect rect;
    for (const QString& line : run("xwininfo", {"-id", window}).split(u'\n')) {
        const int value = line.section(u':', 1).trimmed().toInt();
        if (line.contains("Absolute upper-left X:"))
            rect.moveLeft(value);
        else if (line.contains("Absolute upper-left Y:"))
            rect.moveTop(value);
        else if (line.trimmed().startsWith("Width:"))
            rect.setWidth(value);
        else if (line.trimmed().startsWith("Height:"))
            rect.setHeight(value);
    }
    return rect;
}

// The frame extents the window manager published for the window, in the server's pixels;
// none until it has published them.
inline std::optional<QMargins> frameExtentsOf(const QString& window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1": left, right, top, bottom
    const QStringList extents =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, "_NET_FRAME_EXTENTS"})
            .section(QStringLiteral(" = "), 1)
            .split(QStringLiteral(", "));
    if (extents.size() != 4)
        return std::nullopt;
    return QMargins(extents[0].toInt(), extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
}

// The window's frame as the window manager reports it: the window's place on the screen
// grown by the frame extents the manager published; empty until it has published them.
inline QRect managerFrameOf(const QString& window) {
    const std::optional<QMargins> extents = frameExtentsOf(window);
    if (!extents)
        return {};
    return geometryOf(window) + *extents;
}

// Clicks the tray button: 17 x 17 pixels at 296, 4 of the 324 x 165 area below the menu bar.
// The place is taken relative to the window in the same call as the click, so that it holds
// even if the window is still moving into place.
inline void pressTrayButton(const QString& window) {
    const int menuBarHeight = geometryOf(window).height() - 165;
    // A synchronous move waits for motion: start from elsewhere.
    run("xdotool", {"mousemove", "0", "0"});
    run("xdotool", {"mousemove", "--window", window, "--sync", "304",
                    QString::number(menuBarHeight + 12), "click", "1"});
}

// The socket of this display's launcher (tests beside this one run launchers of their own).
inline QString instanceSocketPath() {
    QString display = qEnvironmentVariable("DISPLAY").section(u'.', 0, 0);
    for (QChar& c : display) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'_' && c != u'-')
            c = u'_';
    }
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
        .filePath(QStringLiteral("zandrell-%1-%2.socket").arg(::geteuid()).arg(display));
}

// The number of descriptors process `pid` holds open.
inline qsizetype openDescriptorCount(qint64 pid) {
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// How long a test waits for the launcher to answer: long, for a small and busy machine.
constexpr int patienceMs = 60000;

class Launcher {
public:
    // The source path of the stand-in set-up, with a blank as users' paths have.
    static constexpr auto sourcePath = "/home/user/my game.bb";
    struct WithStandIn {};

    // `settings` is the content of bcc.cfg; a null array leaves the folder without one.
    explicit Launcher(const QByteArray& settings) {
        binary_ = dir_.filePath(QStringLiteral("zandrell"));
        QFile::copy(QStringLiteral(ZANDRELL_BINARY), binary_);
        if (!settings.isNull())
            writeFile(cfgPath(), settings);
        process_.setProgram(binary_);
        process_.setWorkingDirectory(dir_.path());
    }
    // The stand-in compiler beside the launcher as Blitz3D, which is current; the Blitz2D
    // path names nothing.
    explicit Launcher(WithStandIn)
        : Launcher(QByteArray()) {
        compiler_ = std::make_unique<StandInCompiler>(folder(), QStringLiteral("blitzcc"));
        writeFile(cfgPath(), QStringLiteral("/nowhere/blitz2d\r\n%1\r\n\r\n%2\r\n2\r\n")
                                 .arg(compiler_->path(), QString::fromLatin1(sourcePath))
                                 .toLocal8Bit());
    }
    // The launcher and its bcc.cfg in a folder of their own inside the temporary one, named
    // by these bytes, which need not be UTF-8 (a Windows zip unpacked on Linux). No QString
    // names such a folder: folder() and cfgPath() reach it through a descriptor this process
    // holds, and the launcher is started through a shell that names it by its bytes.
    struct InFolderNamed {
        QByteArray name;
    };
    Launcher(const QByteArray& settings, const InFolderNamed& folder) {
        const QByteArray path = QFile::encodeName(dir_.path()) + '/' + folder.name;
        ::mkdir(path.constData(), 0755);
        bytesFolder_ = path;
        heldFolder_ = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        reachedFolder_ = QStringLiteral("/proc/self/fd/%1").arg(heldFolder_);
        binary_ = QDir(reachedFolder_).filePath(QStringLiteral("zandrell"));
        QFile::copy(QStringLiteral(ZANDRELL_BINARY), binary_);
        if (!settings.isNull())
            writeFile(cfgPath(), settings);
        // printf writes each byte of the path from its octal escape.
        QString bytes;
        for (const char c : path + "/zandrell")
            bytes += QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QChar(u'0'));
        shellStart_ = QStringLiteral("exec \"$(printf '%1')\" \"$@\"").arg(bytes);
        process_.setProgram(QStringLiteral("/bin/sh"));
        setArguments({});
        process_.setWorkingDirectory(dir_.path());
    }
    ~Launcher() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        if (heldFolder_ >= 0)
            removeBytesFolder();
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    QString folder() const { return reachedFolder_.isEmpty() ? dir_.path() : reachedFolder_; }
    QString cfgPath() const { return QDir(folder()).filePath(QStringLiteral("bcc.cfg")); }
    QByteArray settingsFile() const { return readFile(cfgPath()); }
    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }

    // The launcher's own arguments, however it is started.
    void setArguments(const QStringList& arguments) {
        if (shellStart_.isEmpty())
            process_.setArguments(arguments);
        else
            process_.setArguments(
                QStringList{QStringLiteral("-c"), shellStart_, QStringLiteral("sh")} + arguments);
    }

    bool start() {
        process_.start();
        return process_.waitForStarted(patienceMs);
    }

    // Starts it and waits for its main window with this caption (the keys are held before the
    // window is made); window() is its id from then on.
    bool startAndWaitForWindow(const QString& caption = QStringLiteral("Zandrell: Blitz3D")) {
        if (!start()) {
            qWarning("the launcher did not start: %s", qPrintable(process_.errorString()));
            return false;
        }
        window_ = waitForWindow(caption);
        if (window_.isEmpty()) {
            const QString state =
                process_.state() == QProcess::NotRunning
                    ? QStringLiteral("ended with status %1").arg(process_.exitCode())
                    : QStringLiteral("runs");
            qWarning("no window \"%s\" came; the launcher %s; its standard error: %s",
                     qPrintable(caption), qPrintable(state), qPrintable(standardError()));
        }
        return !window_.isEmpty();
    }
    const QString& window() const { return window_; }

    // The id of the launcher's visible top-level window with this exact caption.
    QString waitForWindow(const QString& caption, int timeoutMs = patienceMs) {
        QString id;
        waitFor(
            [&] {
                id = run(QStringLiteral("xdotool"),
                         {"search", "--all", "--onlyvisible", "--pid", QString::number(pid()),
                          "--name", exactName(caption)})
                         .section(u'\n', 0, 0);
                return !id.isEmpty() || process_.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return id;
    }

    bool waitUntilShown() {
        return waitFor([&] { return mapState().contains(QLatin1String("IsViewable")); });
    }
    bool waitUntilHidden() {
        return waitFor([&] { return mapState().contains(QLatin1String("IsUnMapped")); });
    }

    bool waitForExit(int timeoutMs = patienceMs) {
        return waitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // Ends the launcher as the session does (SIGTERM) and waits for it. One that does not end
    // is reported with what it said and where each of its threads waits.
    bool endAsTheSessionDoes() {
        ::kill(static_cast<pid_t>(pid()), SIGTERM);
        if (waitForExit())
            return true;
        QString report = QStringLiteral("the launcher did not end; it said: ") + standardError();
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto field = [&](const char* name) {
                return QString::fromLatin1(readFile(tasks.filePath(task + u'/' + name))).trimmed();
            };
            report += QStringLiteral("\nthread %1 (%2): waits in %3, system call %4")
                          .arg(task, field("comm"), field("wchan"), field("syscall"));
        }
        qWarning("%s", qPrintable(report));
        return false;
    }

    // Forgets what the launcher has written to its standard error so far, as before a new start.
    void forgetStandardError() {
        standardError();
        stderr_.clear();
    }

    // All the launcher has written to its standard error so far.
    QString standardError() {
        stderr_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return stderr_;
    }

    // The stand-in compiler, with the WithStandIn set-up.
    StandInCompiler& compiler() { return *compiler_; }

    // The argument lists of the compiler starts recorded so far, oldest first.
    QList<QStringList> calls() const { return compiler_->argumentLists(); }

    bool waitForCalls(qsizetype count, int timeoutMs = patienceMs) {
        return waitFor([&] { return compiler_->callCount() >= count; }, timeoutMs);
    }

    // Waits until every compiler started so far has written its record: a started compiler
    // shows in /proc from its start on, so none still to come is missed.
    bool waitUntilNoCompilerRuns() {
        return waitFor([&] {
            const QByteArray path = compiler_->path().toLocal8Bit();
            const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
            for (const QString& pid : pids) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(path))
                    return false;
            }
            return true;
        });
    }

private:
    // QTemporaryDir cannot name what is in a folder whose name is not UTF-8.
    void removeBytesFolder() {
        if (DIR* entries = ::fdopendir(::openat(heldFolder_, ".", O_RDONLY | O_DIRECTORY))) {
            while (const dirent* entry = ::readdir(entries))
                ::unlinkat(::dirfd(entries), entry->d_name, 0);
            ::closedir(entries);
        }
        ::close(heldFolder_);
        ::rmdir(bytesFolder_.constData());
    }

    QString mapState() const {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window_});
    }

    QTemporaryDir dir_;
    int heldFolder_ = -1;
    QByteArray bytesFolder_;
    QString reachedFolder_;
    QString shellStart_;
    QString binary_;
    QProcess process_;
    std::unique_ptr<StandInCompiler> compiler_;
    QString window_;
    QString stderr_;
};

} // namespace launcher_fixture
