; The Kelvaro installer for 64-bit Windows. makensis -DVERSION=x.y -DBIN_DIR=<exe folder>
; -DSOURCE_DIR=<source tree> -DOUT_FILE=<installer> -DMANUAL_DIR=<manual folder (scripts/make-manual)>
Unicode true
Target amd64-unicode
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

Name "Kelvaro ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Kelvaro"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${SOURCE_DIR}\packaging\icons\kelvaro.ico"
UninstallIcon "${SOURCE_DIR}\packaging\icons\kelvaro.ico"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Kelvaro"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}\kelvaro.exe"
  File "${BIN_DIR}\kelvaro-cli.exe"
  File "/oname=README.txt" "${SOURCE_DIR}\README.md"
  File /r "${MANUAL_DIR}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The all-users data folder of Kelvaro.ini and the login key: every user of the computer
  ; may change what is in it (as the dialout group may on Linux).
  CreateDirectory "$APPDATA\Pellorin\Kelvaro"
  nsExec::ExecToLog 'icacls "$APPDATA\Pellorin\Kelvaro" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0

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
SectionEnd

; The user data (Kelvaro.ini, the login key) stays unless /PURGE is given:
; uninstall.exe /S /PURGE removes it too.
Section "Uninstall"
  SetShellVarContext all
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
  ${IfNot} ${Errors}
    RMDir /r "$APPDATA\Pellorin\Kelvaro"
    RMDir "$APPDATA\Pellorin"
  ${EndIf}
SectionEnd
