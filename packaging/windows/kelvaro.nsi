; The Kelvaro installer for 64-bit Windows. makensis -DVERSION=x.y -DBIN_DIR=<exe folder>
; -DSOURCE_DIR=<source tree> -DOUT_FILE=<installer> -DMANUAL_DIR=<manual folder (scripts/make-manual)>
; [-DSIGN_COMMAND=<command signing "%1">]
Unicode true
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

Name "Kelvaro ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Kelvaro"
; An update goes where the earlier version is.
InstallDirRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Kelvaro ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro"
!define DATA_DIR "$APPDATA\Pellorin\Kelvaro"
; Access lists (SDDL). The data folder: Administrators and SYSTEM full control, every user
; (Users) may read, create and change what is in it (as the dialout group may on Linux), and
; whoever creates a file there controls it. The login key: Administrators and SYSTEM only.
!define DATA_DIR_ACCESS "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)(A;OICIIO;FA;;;CO)"
!define LOGIN_KEY_ACCESS "D:PAI(A;;FA;;;BA)(A;;FA;;;SY)"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Kelvaro"
VIAddVersionKey /LANG=1033 "CompanyName" "Pellorin"
VIAddVersionKey /LANG=1033 "FileDescription" "Kelvaro ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Pellorin"

!ifdef SIGN_COMMAND
  !finalize '${SIGN_COMMAND} "%1"' = 0
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define MUI_ICON "${SOURCE_DIR}\packaging\icons\kelvaro.ico"
!define MUI_UNICON "${SOURCE_DIR}\packaging\icons\kelvaro.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kelvaro.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Kelvaro"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running program's file cannot be opened for writing: while kelvaro.exe or kelvaro-cli.exe
; in the folder runs, the user is asked to close it (Retry) or the setup ends (Cancel, and in
; a silent run), instead of failing to replace or remove the file.
!macro DEFINE_WAIT_FOR_CLOSED PREFIX
Function ${PREFIX}WaitUntilKelvaroIsClosed
  ${ForEach} $R1 0 1 + 1
    StrCpy $R0 "$INSTDIR\kelvaro.exe"
    ${If} $R1 = 1
      StrCpy $R0 "$INSTDIR\kelvaro-cli.exe"
    ${EndIf}
    ${DoWhile} ${FileExists} $R0
      ClearErrors
      FileOpen $R2 $R0 a
      ${IfNot} ${Errors}
        FileClose $R2
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Close Kelvaro first.$\r$\n$\r$\n$R0 is running. Close every \
        Kelvaro window and kelvaro-cli, then press Retry." /SD IDCANCEL IDRETRY retry
      SetErrorLevel 3
      Quit
      retry:
    ${Loop}
  ${Next}
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_FOR_CLOSED ""
!insertmacro DEFINE_WAIT_FOR_CLOSED "un."

; Gives PATH the access list SDDL and checks that Windows took it; the setup stops when not.
!macro SET_ACCESS PATH SDDL
  Push $0
  Push $1
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${SDDL}", i 1, *p .r1, p 0) i .r0'
  ${If} $0 <> 0
    ; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetFileSecurityW(w "${PATH}", i 0x80000004, p r1) i .r0'
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  ${If} $0 = 0
    DetailPrint "The access rights of ${PATH} could not be set."
    MessageBox MB_OK|MB_ICONSTOP "The access rights of ${PATH} could not be set.$\r$\nThe installation stops: \
      the folder would not be protected as Kelvaro needs it." /SD IDOK
    SetErrorLevel 4
    Abort
  ${EndIf}
  DetailPrint "Access rights set on ${PATH}"
  Pop $1
  Pop $0
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
  Call WaitUntilKelvaroIsClosed
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  Call un.WaitUntilKelvaroIsClosed
FunctionEnd

; A login-store key of 32 hexadecimal digits from Windows' random generator, in $0.
Function RandomLoginKey
  System::Alloc 16
  Pop $1
  System::Call 'advapi32::SystemFunction036(p r1, i 16) i .r0'
  ${If} $0 = 0
    System::Free $1
    MessageBox MB_OK|MB_ICONSTOP "Windows gave no random numbers for the login key. The installation stops." /SD IDOK
    SetErrorLevel 4
    Abort
  ${EndIf}
  System::Call '*$1(i .r2, i .r3, i .r4, i .r5)'
  System::Free $1
  IntFmt $2 "%08x" $2
  IntFmt $3 "%08x" $3
  IntFmt $4 "%08x" $4
  IntFmt $5 "%08x" $5
  StrCpy $0 "$2$3$4$5"
FunctionEnd

Section "Kelvaro"
  Call WaitUntilKelvaroIsClosed
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}\kelvaro.exe"
  File "${BIN_DIR}\kelvaro-cli.exe"
  File "${BIN_DIR}\README.txt"
  File /r "${MANUAL_DIR}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; What the program needs at its first start: the data folder, an empty Kelvaro.ini and the
  ; login-store key. An earlier installation's files are kept as they are.
  CreateDirectory "${DATA_DIR}"
  !insertmacro SET_ACCESS "${DATA_DIR}" "${DATA_DIR_ACCESS}"
  ${IfNot} ${FileExists} "${DATA_DIR}\Kelvaro.ini"
    FileOpen $0 "${DATA_DIR}\Kelvaro.ini" w
    FileClose $0
  ${EndIf}
  ${IfNot} ${FileExists} "${DATA_DIR}\loginkey"
    Call RandomLoginKey
    FileOpen $1 "${DATA_DIR}\loginkey" w
    FileWrite $1 "$0$\r$\n"
    FileClose $1
  ${EndIf}
  !insertmacro SET_ACCESS "${DATA_DIR}\loginkey" "${LOGIN_KEY_ACCESS}"

  CreateShortCut "$SMPROGRAMS\Kelvaro.lnk" "$INSTDIR\kelvaro.exe" "" "$INSTDIR\kelvaro.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kelvaro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Pellorin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvaro.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The settings and data (Kelvaro.ini, the login key, the toolkit's settings of the user who
; uninstalls) go only when the user says so, or with /PURGE (uninstall.exe /S /PURGE).
Section "Uninstall"
  Delete "$SMPROGRAMS\Kelvaro.lnk"
  Delete "$INSTDIR\kelvaro.exe"
  Delete "$INSTDIR\kelvaro-cli.exe"
  Delete "$INSTDIR\README.txt"
  RMDir /r "$INSTDIR\manual"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remove Kelvaro's settings and data too?$\r$\n$\r$\nThis \
      deletes ${DATA_DIR} with Kelvaro.ini (the last COM port and the stored user profiles) and the login key. \
      Keep them (No) to install Kelvaro again later." /SD IDNO IDNO keep_data
  ${EndIf}
  RMDir /r "${DATA_DIR}"
  RMDir "$APPDATA\Pellorin"
  DeleteRegKey HKCU "Software\Kelvaro"
  keep_data:
SectionEnd
