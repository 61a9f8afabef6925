// The lock is a named mutex in the session's own namespace: the system abandons it when the
// process ends, and the next start takes it over. The running launcher listens on a named
// pipe of the same name. Pipe names are machine-wide and easy to guess: the launcher makes
// the pipe itself (the toolkit's local server would join a pipe that another program made
// first), as its first instance, for this user alone and for no other machine; a start or a
// build command talks to it only once it has seen that this user's program serves it, and
// lets the server identify it but never act as it.
#include "single_instance.h"
#include "windows_error.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>
#include <QWinEventNotifier>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

// Idle instances of the pipe, each ready for one more start or command: more only wait a
// moment, until the listener has made the next one.
constexpr int listeningInstances = 8;

class MutexLock : public InstanceLock {
public:
    explicit MutexLock(HANDLE mutex)
        : mutex_(mutex) {}
    ~MutexLock() override {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    HANDLE mutex_;
};

// The user a process runs as (a TOKEN_USER); empty where it cannot be read.
QByteArray tokenUserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray user(static_cast<qsizetype>(size), '\0');
    const bool read =
        size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
    CloseHandle(token);
    return read ? user : QByteArray();
}

PSID sidOf(const QByteArray& tokenUser) {
    return reinterpret_cast<const TOKEN_USER*>(tokenUser.constData())->User.Sid;
}

const QByteArray& ownUser() {
    static const QByteArray user = tokenUserOf(GetCurrentProcess());
    return user;
}

// An account as people read it ("MACHINE\name"), else its SID.
QString accountName(PSID sid) {
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
        return domainLength > 0
                   ? QString::fromWCharArray(domain) + u'\\' + QString::fromWCharArray(name)
                   : QString::fromWCharArray(name);
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("an unknown account");
    const QString sidText = QString::fromWCharArray(text);
    LocalFree(text);
    return sidText;
}

// A security descriptor that this user owns and that lets no one else in.
class OwnSecurity {
public:
    OwnSecurity() {
        wchar_t* sid = nullptr;
        if (ownUser().isEmpty() || !ConvertSidToStringSidW(sidOf(ownUser()), &sid))
            return;
        const std::wstring text =
            L"O:" + std::wstring(sid) + L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr))
            attributes_ = {sizeof attributes_, descriptor_, FALSE};
    }
    ~OwnSecurity() { LocalFree(descriptor_); }
    OwnSecurity(const OwnSecurity&) = delete;
    OwnSecurity& operator=(const OwnSecurity&) = delete;

    // Null where none could be made.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// Why the object behind `handle` is another user's: its owner is someone else. An object
// without an owner (wine makes them so where its maker gave no descriptor) says nothing.
std::optional<QString> ownedByAnother(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, &descriptor);
    if (read != ERROR_SUCCESS)
        return QStringLiteral("its owner cannot be read: %1").arg(windowsErrorText(read));
    std::optional<QString> why;
    if (owner && (ownUser().isEmpty() || !EqualSid(owner, sidOf(ownUser()))))
        why = QStringLiteral("it belongs to %1").arg(accountName(owner));
    LocalFree(descriptor);
    return why;
}

// Why the pipe `pipe`, opened by a start, is not this user's launcher's; nothing when it is.
std::optional<QString> notThisUsersServer(HANDLE pipe) {
    if (std::optional<QString> why = ownedByAnother(pipe))
        return why;
    ULONG id = 0;
    if (!GetNamedPipeServerProcessId(pipe, &id))
        return QStringLiteral("the program that serves it cannot be told: %1")
            .arg(windowsErrorText(GetLastError()));
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process)
        return QStringLiteral("the program that serves it (process %1) may not be looked at: %2")
            .arg(id)
            .arg(windowsErrorText(GetLastError()));
    const QByteArray user = tokenUserOf(process);
    CloseHandle(process);
    if (user.isEmpty() || ownUser().isEmpty() || !EqualSid(sidOf(user), sidOf(ownUser())))
        return QStringLiteral("the program that serves it (process %1) runs as %2")
            .arg(id)
            .arg(user.isEmpty() ? QStringLiteral("an account that cannot be read")
                                : accountName(sidOf(user)));
    return std::nullopt;
}

QString takenText(const QString& path, const QString& why) {
    return QStringLiteral("another program holds its pipe %1 (%2); end that program, then "
                          "start Zandrell again")
        .arg(path, why);
}

// The pipe's instances, each waiting for a start to connect; a connected one is handed over
// as a socket and replaced by a new one before, so that the name is never free.
class PipeListener : public instance_platform::Listener {
public:
    explicit PipeListener(QString path)
        : path_(std::move(path))
        , event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        refill_.setSingleShot(true);
        refill_.setInterval(1000);
        connect(&refill_, &QTimer::timeout, this, [this] {
            QString error;
            addInstances(&error);
            SetEvent(event_);
        });
    }
    ~PipeListener() override {
        delete notifier_; // before the event it waits on
        for (const std::unique_ptr<Instance>& instance : waiting_)
            close(*instance);
        if (event_)
            CloseHandle(event_);
    }
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    bool listen(QString* error) {
        if (!event_) {
            *error = windowsErrorText(GetLastError());
            return false;
        }
        if (!security_.attributes()) {
            *error = QStringLiteral("this user's account cannot be read: %1")
                         .arg(windowsErrorText(GetLastError()));
            return false;
        }
        // Connections are taken from the event loop only, never from within listen(): one
        // that came while the instances were being made waits for the receiver to be there.
        notifier_ = new QWinEventNotifier(event_, this);
        connect(notifier_, &QWinEventNotifier::activated, this, &PipeListener::takeConnected);
        if (!addInstances(error))
            return false;
        // Each instance's wait reset the event that an earlier one may have set.
        SetEvent(event_);
        return true;
    }

private:
    struct Instance {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        OVERLAPPED overlapped{};
        bool connected = false;
    };

    bool addInstances(QString* error) {
        while (waiting_.size() < listeningInstances) {
            if (!addInstance(error)) {
                // Tried again in a while: a start waits for an instance meanwhile.
                if (made_)
                    refill_.start();
                return false;
            }
        }
        return true;
    }

    bool addInstance(QString* error) {
        const bool first = !made_;
        const std::wstring path = path_.toStdWString();
        auto instance = std::make_unique<Instance>();
        instance->pipe = CreateNamedPipeW(
            path.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, security_.attributes());
        if (instance->pipe == INVALID_HANDLE_VALUE) {
            const DWORD cause = GetLastError();
            *error = first && (cause == ERROR_ACCESS_DENIED || cause == ERROR_PIPE_BUSY)
                         ? takenText(path_, QStringLiteral("it made the pipe first"))
                         : windowsErrorText(cause);
            return false;
        }
        if (first) {
            // Where the system lets a first instance join a pipe made before (wine does), the
            // pipe tells: instances of someone else, an owner of someone else.
            DWORD instances = 0;
            std::optional<QString> why = ownedByAnother(instance->pipe);
            if (!why &&
                GetNamedPipeHandleStateW(instance->pipe, nullptr, &instances, nullptr, nullptr,
                                         nullptr, 0) &&
                instances > 1)
                why = QStringLiteral("it made the pipe first");
            if (why) {
                CloseHandle(instance->pipe);
                *error = takenText(path_, *why);
                return false;
            }
        }
        made_ = true;
        instance->overlapped.hEvent = event_;
        if (!ConnectNamedPipe(instance->pipe, &instance->overlapped)) {
            const DWORD cause = GetLastError();
            switch (cause) {
            case ERROR_IO_PENDING:
                break;
            case ERROR_PIPE_CONNECTED: // came before the wait began
            case ERROR_NO_DATA:        // came and closed already: the socket sees its end
                instance->connected = true;
                SetEvent(event_);
                break;
            default:
                *error = windowsErrorText(cause);
                CloseHandle(instance->pipe);
                return false;
            }
        }
        waiting_.push_back(std::move(instance));
        return true;
    }

    static void close(Instance& instance) {
        if (!instance.connected) {
            CancelIoEx(instance.pipe, &instance.overlapped);
            DWORD unused = 0;
            GetOverlappedResult(instance.pipe, &instance.overlapped, &unused, TRUE);
        }
        CloseHandle(instance.pipe);
    }

    void takeConnected() {
        std::vector<HANDLE> taken;
        // The event is one for all instances, and each new instance's wait resets it: every
        // instance is looked at after each reset, until a round finds none connected.
        for (bool again = true; again;) {
            again = false;
            ResetEvent(event_);
            for (size_t i = 0; i < waiting_.size();) {
                Instance& instance = *waiting_[i];
                DWORD unused = 0;
                if (instance.connected ||
                    GetOverlappedResult(instance.pipe, &instance.overlapped, &unused, FALSE)) {
                    taken.push_back(instance.pipe);
                } else if (GetLastError() == ERROR_IO_INCOMPLETE) {
                    ++i;
                    continue;
                } else {
                    CloseHandle(instance.pipe); // broken: replaced below
                }
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                again = true;
            }
            QString error;
            if (again)
                addInstances(&error);
        }
        // Handed over once the listener is whole again: a receiver may run the event loop.
        for (HANDLE pipe : taken) {
            auto* socket = new QLocalSocket;
            socket->setSocketDescriptor(reinterpret_cast<qintptr>(pipe));
            emit connected(socket);
        }
    }

    QString path_;
    HANDLE event_;
    QWinEventNotifier* notifier_ = nullptr;
    OwnSecurity security_;
    std::vector<std::unique_ptr<Instance>> waiting_;
    bool made_ = false;
    QTimer refill_;
};

} // namespace

namespace instance_platform {

QString instanceName() {
    wchar_t user[257] = {};
    DWORD length = 257;
    if (!GetUserNameW(user, &length))
        user[0] = 0;
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    QString name = QStringLiteral("zandrell-%1-%2").arg(QString::fromWCharArray(user)).arg(session);
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
}

QStringList instanceNamesFromEnvironment() {
    // One launcher per session, whatever the display.
    return {instanceName()};
}

std::unique_ptr<InstanceLock> tryLock(const QString& name, QString* error) {
    const QString lockName = QStringLiteral("Local\\") + name;
    OwnSecurity security;
    if (!security.attributes()) {
        *error = QStringLiteral("cannot make the lock %1: this user's account cannot be read: %2")
                     .arg(lockName, windowsErrorText(GetLastError()));
        return nullptr;
    }
    // Made with the descriptor, or opened where it is there already.
    HANDLE mutex = CreateMutexW(security.attributes(), FALSE, lockName.toStdWString().c_str());
    if (!mutex) {
        const DWORD cause = GetLastError();
        *error = cause == ERROR_ACCESS_DENIED
                     ? QStringLiteral("another program holds the lock %1, and this user may not "
                                      "open it")
                           .arg(lockName)
                     : QStringLiteral("cannot make the lock %1: %2")
                           .arg(lockName, windowsErrorText(cause));
        return nullptr;
    }
    if (const std::optional<QString> why = ownedByAnother(mutex)) {
        CloseHandle(mutex);
        *error = QStringLiteral("another program holds the lock %1 (%2)").arg(lockName, *why);
        return nullptr;
    }
    // Abandoned: its holder ended without letting go, and the lock is ours now.
    const DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return std::make_unique<MutexLock>(mutex);
}

QString serverName(const QString& name) {
    return QStringLiteral("\\\\.\\pipe\\") + name;
}

void letOtherTakeFocus() {
    // The running launcher is not known by its process id here; it is the only one that
    // asks for the front in the next moment.
    AllowSetForegroundWindow(ASFW_ANY);
}

std::unique_ptr<Listener> listen(const QString& serverName, std::function<bool()>, QString* error) {
    auto listener = std::make_unique<PipeListener>(serverName);
    if (!listener->listen(error))
        return nullptr;
    return listener;
}

Reached connectToLauncher(QLocalSocket& socket, const QString& serverName, int timeoutMs,
                          QString* why) {
    const std::wstring path = serverName.toStdWString();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The server may learn who connects, never act as this user.
        HANDLE pipe = CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            if (const std::optional<QString> other = notThisUsersServer(pipe)) {
                CloseHandle(pipe);
                *why = *other;
                return Reached::NotTheLauncher;
            }
            socket.setSocketDescriptor(reinterpret_cast<qintptr>(pipe));
            return Reached::Launcher;
        }
        const DWORD cause = GetLastError();
        if (cause == ERROR_ACCESS_DENIED) {
            // This user's launcher lets this user in.
            *why = QStringLiteral("this user may not open it");
            return Reached::NotTheLauncher;
        }
        if (cause != ERROR_PIPE_BUSY || deadline.hasExpired())
            return Reached::NotListening;
        // Every instance is taken: the launcher makes the next one in a moment.
        WaitNamedPipeW(path.c_str(), static_cast<DWORD>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

} // namespace instance_platform
