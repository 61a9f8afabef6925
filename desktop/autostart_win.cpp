// A shortcut "Zandrell.lnk" in the user's Startup folder, made through the shell's own
// IShellLink: no registry entry.
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

// Empty when the shell cannot name the folder, which entryPath turns into its error;
// KF_FLAG_CREATE has a missing folder made.
QString startupFolder() {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    // The shell allocates the string and leaves freeing it to the caller, also after a failure; a
    // null pointer is ignored.
    CoTaskMemFree(path);
    return folder;
}

// COM must be initialised on this thread before the call, as writeEntry does. A failure to create
// the link, to get its file interface or to save comes back as the HRESULT.
HRESULT makeShortcut(const QString& programPath, const QString& linkPath) {
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return result;
    // For C:/Apps/Zandrell/zandrell.exe the shortcut gets C:\Apps\Zandrell\zandrell.exe as its
    // program and C:\Apps\Zandrell as its working folder.
    const std::wstring program = QDir::toNativeSeparators(programPath).toStdWString();
    const std::wstring folder =
        QDir::toNativeSeparators(QFileInfo(programPath).absolutePath()).toStdWString();
    link->SetPath(program.c_str());
    link->SetArguments(L"--hidden");
    link->SetWorkingDirectory(folder.c_str());
    link->SetDescription(L"Zandrell in the notification area");
    IPersistFile* file = nullptr;
    // The link object writes itself to disk through its second interface, which holds a reference
    // of its own and so needs its own Release.
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        const std::wstring target = QDir::toNativeSeparators(linkPath).toStdWString();
        result = file->Save(target.c_str(), TRUE);
        file->Release();
    }
    link->Release();
    return result;
}

} // namespace

namespace autostart_platform {

QString entryPath(QString* error) {
    const QString folder = startupFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("Cannot find the Startup folder of this user.");
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("Zandrell.lnk"));
}

bool entryExists(const QString& path) {
    // The shortcut file itself: Qt follows a .lnk to its target, which may be gone (the
    // program moved, or a folder name that wine keeps with "?").
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool writeEntry(const QString& path, const QString& programPath, QString* error) {
    // Fails when the thread already runs COM in another mode; COM is usable then, so the shortcut
    // is tried regardless. Only a successful call, S_FALSE included, may be paired with
    // CoUninitialize.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT made = makeShortcut(programPath, path);
    if (SUCCEEDED(initialised))
        CoUninitialize();
    // The code is shown as eight hexadecimal digits: access denied reads 0x80070005.
    if (FAILED(made)) {
        *error = QStringLiteral("Cannot make the shortcut %1 (error 0x%2).")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(static_cast<unsigned long>(made), 8, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

} // namespace autostart_platform
