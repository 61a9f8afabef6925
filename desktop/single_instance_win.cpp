// The lock is a named mutex in the session's own namespace: the system abandons it when the
// process ends, and the next start takes it over. The running launcher listens on a named
// pipe of the same name.
#include "single_instance.h"
#include "windows_error.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <windows.h>

namespace {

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

// A named pipe takes no descriptor of a limited table: the toolkit's server serves.
class PipeListener : public instance_platform::Listener {
public:
    PipeListener() {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        // Handed over from the event loop: the server reports a later start that connected
        // while it was still making the pipe's instances from within listen(), before anyone
        // can have taken this listener's `connected`.
        connect(
            &server_, &QLocalServer::newConnection, this,
            [this] {
                while (QLocalSocket* socket = server_.nextPendingConnection()) {
                    socket->setParent(nullptr);
                    emit connected(socket);
                }
            },
            Qt::QueuedConnection);
    }

    bool listen(const QString& name, QString* error) {
        if (server_.listen(name))
            return true;
        *error = server_.errorString();
        return false;
    }

private:
    QLocalServer server_;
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
    const std::wstring mutexName = (QStringLiteral("Local\\") + name).toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex) {
        *error = QStringLiteral("cannot make the lock %1: %2")
                     .arg(name, windowsErrorText(GetLastError()));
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
    return name;
}

void letOtherTakeFocus() {
    // The running launcher is not known by its process id here; it is the only one that
    // asks for the front in the next moment.
    AllowSetForegroundWindow(ASFW_ANY);
}

std::unique_ptr<Listener> listen(const QString& serverName, std::function<bool()>, QString* error) {
    auto listener = std::make_unique<PipeListener>();
    if (!listener->listen(serverName, error))
        return nullptr;
    return listener;
}

} // namespace instance_platform
