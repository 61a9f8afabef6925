#include "settings_watcher.h"

#include "settle_time.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

// The folder's changes are read with ReadDirectoryChangesW, whose completion runs on the GUI
// thread itself, in the event loop's alertable wait: names (a file renamed over the settings
// file), sizes and times of writes. No thread and no window of its own, unlike Qt's watcher,
// with which the end of the session (under wine) ended the launcher with status 9 at every
// run instead of 0.

struct SettingsFileWatcher::Watch {
    SettingsFileWatcher* owner = nullptr;
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool pending = false;
    alignas(DWORD) char buffer[4096];

    bool read() {
        pending = ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE,
                                        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                            FILE_NOTIFY_CHANGE_LAST_WRITE,
                                        nullptr, &overlapped, &Watch::completed);
        return pending;
    }

    static VOID CALLBACK completed(DWORD error, DWORD, LPOVERLAPPED overlapped) {
        auto* watch = static_cast<Watch*>(overlapped->hEvent); // unused by the system here
        watch->pending = false;
        if (!watch->owner) {
            delete watch; // ended while this read was under way
            return;
        }
        if (error == ERROR_OPERATION_ABORTED)
            return;
        watch->owner->noticed();
        // Too many changes at once are told as one; anything else (the folder gone) ends it.
        if (error == ERROR_SUCCESS || error == ERROR_NOTIFY_ENUM_DIR)
            watch->read();
    }

    // Ends the watch without waiting: a read under way completes later, on this thread, if
    // ever (not at the end of the process), and the watch is freed then.
    static void end(Watch* watch) {
        watch->owner = nullptr;
        if (watch->folder != INVALID_HANDLE_VALUE) {
            CancelIoEx(watch->folder, &watch->overlapped);
            CloseHandle(watch->folder);
        }
        if (!watch->pending)
            delete watch;
    }
};

SettingsFileWatcher::SettingsFileWatcher(const QString& path, QObject* parent)
    : QObject(parent)
    , path_(path)
    , watch_(std::make_unique<Watch>()) {
    settle_.setSingleShot(true);
    settle_.setInterval(fileSettleMs);
    connect(&settle_, &QTimer::timeout, this, &SettingsFileWatcher::changed);
    const QString folder = QDir::toNativeSeparators(QFileInfo(path_).absolutePath());
    watch_->owner = this;
    watch_->overlapped.hEvent = watch_.get();
    watch_->folder =
        CreateFileW(reinterpret_cast<const wchar_t*>(folder.utf16()), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    // Where the folder cannot be watched, the file is not followed; every save still looks
    // at it first.
    if (watch_->folder != INVALID_HANDLE_VALUE)
        watch_->read();
}

SettingsFileWatcher::~SettingsFileWatcher() {
    Watch::end(watch_.release());
}
