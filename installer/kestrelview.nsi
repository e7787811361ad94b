; Kestrelview installer: per user (no administrator rights), both programs,
; a "keys" folder with its README, a Start-menu shortcut and an uninstaller
; listed under Programs and Features. "/S" installs silently (the updater
; starts it so when the program ends). The data folder (%LOCALAPPDATA%\Kestrelview:
; log, preferences, updates) is never touched, so an upgrade keeps it.
;
; makensis -DVERSION=1.3.2 -DBINDIR=<folder of the .exe files>
;          -DKEYSTEXT=<keys README> -DICON=<.ico> -DOUTFILE=<installer> kestrelview.nsi

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrelview"

Name "Kestrelview ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestrelview"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "Kestrelview ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Kestrelview"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Kestrelview ${VERSION} — инсталиране"
VIAddVersionKey "CompanyName" "Kestrelview"
VIAddVersionKey "LegalCopyright" "Kestrelview"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrelview.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Bulgarian"
!insertmacro MUI_LANGUAGE "English"

; A program that is still ending (the updater starts us from its shutdown)
; holds its executable open for a moment: wait for it, up to 30 s.
!macro WaitUntilWritable FILE
  ${If} ${FileExists} "${FILE}"
    StrCpy $1 0
    ${Do}
      ClearErrors
      FileOpen $0 "${FILE}" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 >= 60
        ${Break}
      ${EndIf}
      Sleep 500
    ${Loop}
  ${EndIf}
!macroend

Section "Kestrelview"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !insertmacro WaitUntilWritable "$INSTDIR\kestrelview.exe"
  !insertmacro WaitUntilWritable "$INSTDIR\dddparser.exe"
  SetOverwrite on
  File "${BINDIR}\kestrelview.exe"
  File "${BINDIR}\dddparser.exe"
  ; The user's own keys in it stay as they are.
  CreateDirectory "$INSTDIR\keys"
  File "/oname=$INSTDIR\keys\README.txt" "${KEYSTEXT}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Kestrelview.lnk" "$INSTDIR\kestrelview.exe" "" "$INSTDIR\kestrelview.exe" 0 \
    SW_SHOWNORMAL "" "Kestrelview — тахографски .DDD файлове"

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "Kestrelview"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "Kestrelview"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\kestrelview.exe,0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro WaitUntilWritable "$INSTDIR\kestrelview.exe"
  Delete "$INSTDIR\kestrelview.exe"
  Delete "$INSTDIR\dddparser.exe"
  Delete "$INSTDIR\keys\README.txt"
  RMDir "$INSTDIR\keys"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Kestrelview.lnk"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
