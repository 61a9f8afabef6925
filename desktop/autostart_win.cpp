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

QString startupFolder() {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}

HRESULT makeShortcut(const QString& programPath, const QString& linkPath) {
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return result;
    const std::wstring program = QDir::toNativeSeparators(programPath).toStdWString();
    const std::wstring folder =
        QDir::toNativeSeparators(QFileInfo(programPath).absolutePath()).toStdWString();
    link->SetPath(program.c_str());
    link->SetArguments(L"--hidden");
    link->SetWorkingDirectory(folder.c_str());
    link->SetDescription(L"Zandrell in the notification area");
    IPersistFile* file = nullptr;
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

bool setAutostart(bool on, const QString& programPath, QString* message) {
    const QString folder = startupFolder();
    if (folder.isEmpty()) {
        *message = QStringLiteral("Cannot find the Startup folder of this user.");
        return false;
    }
    const QString linkPath = QDir(folder).filePath(QStringLiteral("Zandrell.lnk"));
    const QString shown = QDir::toNativeSeparators(linkPath);
    if (!on) {
        QFile link(linkPath);
        if (!link.exists()) {
            *message =
                QStringLiteral("Zandrell was not started at login (there is no %1).").arg(shown);
            return true;
        }
        if (!link.remove()) {
            *message = QStringLiteral("Cannot remove %1: %2.").arg(shown, link.errorString());
            return false;
        }
        *message = QStringLiteral("Zandrell no longer starts at login: removed %1.").arg(shown);
        return true;
    }
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HRESULT made = makeShortcut(programPath, linkPath);
    if (SUCCEEDED(initialised))
        CoUninitialize();
    if (FAILED(made)) {
        *message = QStringLiteral("Cannot make the shortcut %1 (error 0x%2).")
                       .arg(shown)
                       .arg(static_cast<unsigned long>(made), 8, 16, QLatin1Char('0'));
        return false;
    }
    *message =
        QStringLiteral("Zandrell starts at login, in the notification area: made %1.").arg(shown);
    return true;
}
