#include "process_start.h"

#include "compiler_run.h"
#include "windows_error.h"
#include "wine_keeper.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWinEventNotifier>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace {

QString failure(const QString& program, DWORD error) {
    return QStringLiteral("Cannot start \"%1\": %2.")
        .arg(QDir::toNativeSeparators(program), windowsErrorText(error));
}

// Closes a handle once it goes out of scope.
struct OwnedHandle {
    HANDLE handle = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h)
        : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }
    bool isValid() const { return handle && handle != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(handle, nullptr); }
    void reset() {
        if (isValid())
            CloseHandle(handle);
        handle = nullptr;
    }
};

// ---- The compiler's output through a pipe ------------------------------------------------

// The launcher reads its end of the pipe with overlapped reads, whose completion event the
// GUI thread's event loop watches, as it watches the compiler's process handle for its end.
class PipeCompilerRun final : public CompilerRun {
public:
    PipeCompilerRun(HANDLE process, HANDLE output)
        : CompilerRun(false, QStringLiteral("C:/"))
        , process_(process)
        , output_(output) {
        overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        readNotifier_ = new QWinEventNotifier(overlapped_.hEvent, this);
        connect(readNotifier_, &QWinEventNotifier::activated, this, &PipeCompilerRun::readOutput);
        endNotifier_ = new QWinEventNotifier(process_, this);
        connect(endNotifier_, &QWinEventNotifier::activated, this, &PipeCompilerRun::onEnded);
        readOutput();
    }

    ~PipeCompilerRun() override {
        closeOutput();
        CloseHandle(overlapped_.hEvent);
        CloseHandle(process_);
    }

private:
    void endCompiler() override { TerminateProcess(process_, 1); }

    // Takes what the read under way brought and starts the next, until one has to wait.
    void readOutput() {
        bool arrived = false;
        while (output_) {
            if (reading_) {
                DWORD length = 0;
                if (!GetOverlappedResult(output_, &overlapped_, &length, FALSE)) {
                    if (GetLastError() == ERROR_IO_INCOMPLETE)
                        break;
                    // ERROR_BROKEN_PIPE: every program that could write to it has ended.
                    reading_ = false;
                    closeOutput();
                    break;
                }
                reading_ = false;
                arrived = keepOutput(buffer_, static_cast<qsizetype>(length)) || arrived;
            }
            // A read that completes at once sets the event too; its result is taken above.
            if (!ReadFile(output_, buffer_, sizeof buffer_, nullptr, &overlapped_) &&
                GetLastError() != ERROR_IO_PENDING) {
                closeOutput();
                break;
            }
            reading_ = true;
        }
        if (arrived)
            emit outputArrived();
        deleteWhenDone(!output_);
    }

    void onEnded() {
        endNotifier_->setEnabled(false);
        DWORD exitCode = 0;
        GetExitCodeProcess(process_, &exitCode);
        // What the compiler wrote before it ended is in the pipe by now.
        readOutput();
        markEnded(static_cast<int>(exitCode), 0);
        deleteWhenDone(!output_);
    }

    void closeOutput() {
        if (!output_)
            return;
        readNotifier_->setEnabled(false);
        if (reading_) {
            // The system writes into the buffer until the read is over.
            CancelIoEx(output_, &overlapped_);
            DWORD length = 0;
            GetOverlappedResult(output_, &overlapped_, &length, TRUE);
            reading_ = false;
        }
        CloseHandle(output_);
        output_ = nullptr;
    }

    HANDLE process_;
    HANDLE output_;
    OVERLAPPED overlapped_{};
    bool reading_ = false;
    char buffer_[16384];
    QWinEventNotifier* readNotifier_ = nullptr;
    QWinEventNotifier* endNotifier_ = nullptr;
};

// A pipe whose read end is the launcher's, for overlapped reads, and whose write end the
// compiler inherits as its standard output and error. Anonymous pipes cannot be read
// overlapped, so it is a named pipe with a name no other pipe has.
bool makeOutputPipe(OwnedHandle& readEnd, OwnedHandle& writeEnd, DWORD& error) {
    static std::atomic<unsigned> made{0};
    const std::wstring name = QStringLiteral("\\\\.\\pipe\\zandrell-output-%1-%2")
                                  .arg(GetCurrentProcessId())
                                  .arg(++made)
                                  .toStdWString();
    readEnd.handle = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536,
        0, nullptr);
    if (!readEnd.isValid()) {
        error = GetLastError();
        return false;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    writeEnd.handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!writeEnd.isValid()) {
        error = GetLastError();
        return false;
    }
    return true;
}

// ---- The compiler's environment ------------------------------------------------------------

QString nameOf(const std::wstring& variable) {
    // Names of the drives' folders ("=C:=C:\\games") begin with "=".
    const size_t equals = variable.find(L'=', 1);
    return QString::fromStdWString(variable.substr(0, equals));
}

// The launcher's environment with `added` (NAME=value) on top, as the block CreateProcessW
// takes: sorted by name without regard to case, each variable ended by a NUL, then a NUL.
std::wstring environmentBlock(const QStringList& added) {
    std::vector<std::wstring> variables;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* variable = own; *variable; variable += wcslen(variable) + 1)
            variables.emplace_back(variable);
        FreeEnvironmentStringsW(own);
    }
    for (const QString& variable : added) {
        const std::wstring wide = variable.toStdWString();
        const QString name = nameOf(wide);
        std::erase_if(variables, [&](const std::wstring& existing) {
            return nameOf(existing).compare(name, Qt::CaseInsensitive) == 0;
        });
        variables.push_back(wide);
    }
    std::stable_sort(variables.begin(), variables.end(),
                     [](const std::wstring& a, const std::wstring& b) {
                         return nameOf(a).toUpper() < nameOf(b).toUpper();
                     });
    std::wstring block;
    for (const std::wstring& variable : variables) {
        block += variable;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// The compiler starts in the source's folder, where its command line names the source, with
// no console window: its output goes to the launcher, which shows it. It still has a console,
// without a window, which console programs it starts share, rather than a hidden console
// window that such a program could show again.
std::optional<QString> startCompiler(const LaunchCommand& command, CompilerRun** run) {
    if (run)
        *run = nullptr;
    // The exact path as the application, so that Windows never looks for "C:\Program.exe";
    // the command line exactly as composed, for the compiler's own parser.
    const std::wstring application = QDir::toNativeSeparators(command.program).toStdWString();
    std::wstring line = command.commandLine.toStdWString(); // CreateProcessW may write into it
    std::wstring environment = environmentBlock(command.environment);
    // None: the launcher's own, where the source's folder is not there to go to.
    const std::wstring folder = QDir::toNativeSeparators(command.workingFolder).toStdWString();

    OwnedHandle readEnd;
    OwnedHandle writeEnd;
    DWORD error = 0;
    if (!makeOutputPipe(readEnd, writeEnd, error))
        return failure(command.program, error);
    // No input: the launcher has no console to give.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    OwnedHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!input.isValid())
        return failure(command.program, GetLastError());

    // The compiler inherits these two handles and no other the launcher may hold.
    HANDLE inherited[] = {writeEnd.handle, input.handle};
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::vector<char> attributesBuffer(attributesSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize))
        return failure(command.program, GetLastError());
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  inherited, sizeof inherited, nullptr, nullptr);
    if (!listed) {
        error = GetLastError();
        DeleteProcThreadAttributeList(attributes);
        return failure(command.program, error);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.handle;
    startup.StartupInfo.hStdOutput = writeEnd.handle;
    startup.StartupInfo.hStdError = writeEnd.handle;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    const bool ok =
        CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), folder.empty() ? nullptr : folder.c_str(),
                       &startup.StartupInfo, &started);
    error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!ok)
        return failure(command.program, error);
    CloseHandle(started.hThread);
    // The launcher has just been given a key: the game the compiler runs may come to the front.
    AllowSetForegroundWindow(started.dwProcessId);
    // Only the compiler and what it starts hold the write end now: the pipe breaks at their end.
    writeEnd.reset();
    auto* compiler = new PipeCompilerRun(started.hProcess, readEnd.release());
    if (run)
        *run = compiler;
    return std::nullopt;
}

// Nothing here is worth working out ahead: CreateProcessW gets the command as it is.
class WindowsPreparedCompiler final : public PreparedCompiler {
public:
    WindowsPreparedCompiler(const BuildCommands& commands, const QString& missingFolder)
        : commands_(commands)
        , missingFolder_(missingFolder) {}

    bool stillHolds() const override {
        return missingFolder_.isEmpty() || !QFileInfo(missingFolder_).isDir();
    }
    std::optional<QString> start(BuildAction action, CompilerRun** run) override {
        return startCompiler(commands_[static_cast<std::size_t>(action)], run);
    }
    // Windows runs the compilers itself: there is no wine to keep.
    std::optional<QString> wine() const override { return std::nullopt; }
    std::unique_ptr<HeldWine> holdWine() const override { return nullptr; }

private:
    BuildCommands commands_;
    QString missingFolder_;
};

} // namespace

std::unique_ptr<PreparedCompiler> prepareCompiler(const BuildCommands& commands,
                                                  const QString& missingFolder, QString*) {
    return std::make_unique<WindowsPreparedCompiler>(commands, missingFolder);
}

void closeSpareStartResources() {}

void reserveStandardDescriptors() {}

// No signal ends a process here.
QString CompilerRun::endingSignalName() const {
    return {};
}

std::optional<QString> startProgram(const QString& program, const QStringList& arguments,
                                    const QString& workingFolder) {
    QProcess started;
    started.setProgram(program);
    started.setArguments(arguments);
    started.setWorkingDirectory(workingFolder);
    started.setStandardInputFile(QProcess::nullDevice());
    if (!started.startDetached())
        return QStringLiteral("Cannot start \"%1\": %2.")
            .arg(QDir::toNativeSeparators(program), started.errorString());
    return std::nullopt;
}
