; The Windows installer: zandrell.exe, its console twin zandrell.com (which cmd runs for
; "zandrell" and waits for), README.txt and a first bcc.cfg in the user's own
; programs folder, where the program may rewrite bcc.cfg beside itself without
; administrator rights, and a Start-menu entry. Made by scripts/build-windows.sh:
;   makensis -DVERSION=1.0 -DARCH=x86_64 -DBUILD=<build folder> -DSOURCE=<clone>
;            -DOUTFILE=<installer> zandrell.nsi
Unicode true
Name "Zandrell ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Zandrell"
SetCompressor /SOLID lzma
Icon "${SOURCE}\resources\zandrell.ico"
UninstallIcon "${SOURCE}\resources\zandrell.ico"
VIProductVersion "1.0.0.0"
VIAddVersionKey "ProductName" "Zandrell"
VIAddVersionKey "CompanyName" "Orvekin"
VIAddVersionKey "FileDescription" "Zandrell ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Orvekin"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Zandrell"
    SetOutPath "$INSTDIR"
    File "${BUILD}\zandrell.exe"
    File "${BUILD}\zandrell.com"
    File "${SOURCE}\packaging\README.txt"
    ; The user's settings survive a new installation over an old one.
    SetOverwrite off
    File "${SOURCE}\packaging\bcc.cfg"
    SetOverwrite on
    CreateShortCut "$SMPROGRAMS\Zandrell.lnk" "$INSTDIR\zandrell.exe"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrell" \
        "DisplayName" "Zandrell ${VERSION}"
    WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrell" \
        "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrell" \
        "DisplayIcon" "$INSTDIR\zandrell.exe"
    WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrell" \
        "Publisher" "Orvekin"
SectionEnd

Section "Uninstall"
    ; bcc.cfg holds the user's paths: it stays, and so does the folder around it.
    Delete "$SMPROGRAMS\Zandrell.lnk"
    Delete "$INSTDIR\zandrell.exe"
    Delete "$INSTDIR\zandrell.com"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrell"
SectionEnd
