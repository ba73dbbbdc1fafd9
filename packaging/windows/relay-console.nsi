; The Windows installer: relay-console, its serial library DLL\PCOMM.DLL beside it,
; relay-bus-monitor and relay-ctl, for all users of the machine or for the current user alone.
;   makensis -DVERSION=1.0.0 -DARCH=x64|i686 -DFILES=<folder of the programs> -DOUTFILE=<setup.exe>
; Silent: setup.exe /S [/AllUsers | /CurrentUser] [/D=folder]; uninstall.exe /S.

Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma

!if ${ARCH} == x64
    Target amd64-unicode
    !define PRODUCT "relay-console"
    !define MULTIUSER_USE_PROGRAMFILES64
!else
    Target x86-unicode
    !define PRODUCT "relay-console (32-bit)"
!endif
; Both architectures can be installed side by side, each with its own entry.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; An upgrade goes where the installed version is, and it and the uninstaller take the installed
; version's mode (all users or the current user) unless the command line names one.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh

!define MUI_FINISHPAGE_RUN "$INSTDIR\relay-console.exe"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Function .onInit
!if ${ARCH} == x64
    SetRegView 64
!endif
    StrCpy $0 $INSTDIR ; /D= from the command line wins over the default folder
    !insertmacro MULTIUSER_INIT
    StrCmp $0 "" +2
    StrCpy $INSTDIR $0
FunctionEnd

Function un.onInit
!if ${ARCH} == x64
    SetRegView 64
!endif
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

; The serial library the installer put there is known by its size and time, recorded at
; install: a PCOMM.DLL the user put in its place (the vendor's, say) differs, and stays.
!macro SERIAL_LIBRARY_STAMP PREFIX
Function ${PREFIX}SerialLibraryStamp ; -> $R0, empty when there is no library
    StrCpy $R0 ""
    ClearErrors
    FileOpen $R1 "$INSTDIR\DLL\PCOMM.DLL" r
    IfErrors done
    FileSeek $R1 0 END $R2
    FileClose $R1
    GetFileTime "$INSTDIR\DLL\PCOMM.DLL" $R3 $R4
    StrCpy $R0 "$R2 $R3 $R4"
done:
FunctionEnd

Function ${PREFIX}IsOurSerialLibrary ; -> $R5: 1 when the library in place is the one we installed
    Call ${PREFIX}SerialLibraryStamp
    ReadRegStr $R6 SHCTX "${UNINSTALL_KEY}" "SerialLibraryStamp"
    StrCpy $R5 0
    StrCmp $R0 "" done
    StrCmp $R0 $R6 0 done
    StrCpy $R5 1
done:
FunctionEnd
!macroend
!insertmacro SERIAL_LIBRARY_STAMP ""
!insertmacro SERIAL_LIBRARY_STAMP "un."

Section
    SetOutPath "$INSTDIR"
    File "${FILES}\relay-console.exe"
    File "${FILES}\relay-bus-monitor.exe"
    File "${FILES}\relay-ctl.exe"

    SetOutPath "$INSTDIR\DLL"
    Call IsOurSerialLibrary
    IfFileExists "$INSTDIR\DLL\PCOMM.DLL" 0 install_library
    StrCmp $R5 1 install_library
    DetailPrint "Keeping the PCOMM.DLL in place in $INSTDIR\DLL"
    Goto library_done
install_library:
    File "${FILES}\DLL\PCOMM.DLL"
    Call SerialLibraryStamp
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "SerialLibraryStamp" $R0
library_done:

    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetOutPath "$INSTDIR" ; the shortcut starts the console in its folder
    CreateShortcut "${SHORTCUT}" "$INSTDIR\relay-console.exe"

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\relay-console.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
        '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\relay-console.exe"
    Delete "$INSTDIR\relay-bus-monitor.exe"
    Delete "$INSTDIR\relay-ctl.exe"
    Call un.IsOurSerialLibrary
    StrCmp $R5 1 0 +2
    Delete "$INSTDIR\DLL\PCOMM.DLL"
    RMDir "$INSTDIR\DLL"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR" ; only when nothing of the user's is left in it
    Delete "${SHORTCUT}"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
