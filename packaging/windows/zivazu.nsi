; The setup program of the Windows server: a Czech wizard, or a silent run
;   zivazu-<version>-setup.exe /S [/MODE=service|desktop] [/D=folder]
; (/D last, without quotes, as the installer reads it). Built by scripts/package-windows:
;   makensis -DVERSION=1.0.0.1002 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> zivazu.nsi
; The installer's exit code: 0 installed, 1 cancelled, 2 failed, 3 refused (a newer version
; is installed).
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh

!define NAME "Brennor Web Server"
!define PUBLISHER "ZIVAZU"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZIVAZU"
!define OWN_KEY "Software\ZIVAZU"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\ZIVAZU"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
; The message a second start sends to the running desktop program, with its code for "quit".
!define INSTANCE_MESSAGE 2400
!define INSTANCE_QUIT 54321

Name "${NAME}"
OutFile "${OUTFILE}"
; No InstallDir: an empty $INSTDIR in .onInit tells that /D= was not given.
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1029 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1029 "FileDescription" "${NAME} – instalace"
VIAddVersionKey /LANG=1029 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1029 "LegalCopyright" "${PUBLISHER}"

Var Mode              ; "service" or "desktop"
Var InstalledVersion  ; empty on a first installation
Var InstalledDir
Var CalculationDir    ; the calculation program's folder, when one was found
Var ServiceRadio
Var DesktopRadio

!define MUI_ICON "${STAGE}\zivazu.ico"
!define MUI_UNICON "${STAGE}\zivazu.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Průvodce nainstaluje ${NAME} ${VERSION}, který podává výsledky programu Brennor \
  telefonům a počítačům v dílně.$\r$\n$\r$\nNastavení (zivazu.ini) a certifikáty z dřívější instalace zůstanou zachovány."
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "Vedle programu Brennor (složka se souborem brnr.ini nebo Shared\brnr.exe) \
  najde server jeho data sám. Bez programu Brennor podává ukázková data."
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPagePre
!insertmacro MUI_PAGE_DIRECTORY
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\zivazu.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Spustit ${NAME}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE FinishPagePre
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Czech"

; Whether DIR holds the calculation program: its settings file, its program or its shared
; installation. RESULT is "yes" or empty.
!macro IsCalculationDir DIR RESULT
  StrCpy ${RESULT} ""
  ${If} ${FileExists} "${DIR}\brnr.ini"
  ${OrIf} ${FileExists} "${DIR}\Shared\brnr.exe"
  ${OrIf} ${FileExists} "${DIR}\brnr.exe"
    StrCpy ${RESULT} "yes"
  ${EndIf}
!macroend

Function FindCalculationDir
  StrCpy $CalculationDir ""
  ${ForEach} $1 0 3 + 1
    ${Select} $1
      ${Case} 0
        StrCpy $2 "$PROGRAMFILES64\Brennor"
      ${Case} 1
        StrCpy $2 "$PROGRAMFILES32\Brennor"
      ${Case} 2
        StrCpy $2 "$WINDIR" 2  ; the system drive, "C:"
        StrCpy $2 "$2\Brennor"
      ${Case} 3
        StrCpy $2 "D:\Brennor"
    ${EndSelect}
    !insertmacro IsCalculationDir $2 $3
    ${If} $3 == "yes"
      StrCpy $CalculationDir $2
      ${Break}
    ${EndIf}
  ${Next}
FunctionEnd

; Ends the running desktop program (the window of the class TZIVAZUApp), which holds
; zivazu.exe open, by the message a second start would send.
Function QuitDesktopProgram
  ${ForEach} $1 1 20 + 1
    FindWindow $0 "TZIVAZUApp"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    SendMessage $0 ${INSTANCE_MESSAGE} ${INSTANCE_QUIT} ${INSTANCE_QUIT} /TIMEOUT=2000
    Sleep 250
  ${Next}
FunctionEnd

; A stopped service's or ended program's process may hold zivazu.exe a moment longer.
Function WaitUntilReplaceable
  ${IfNot} ${FileExists} "$INSTDIR\zivazu.exe"
    Return
  ${EndIf}
  ${ForEach} $1 1 60 + 1
    ClearErrors
    FileOpen $0 "$INSTDIR\zivazu.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    Sleep 500
  ${Next}
FunctionEnd

Function .onInit
  SetRegView 64
  ReadRegStr $InstalledVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $InstalledDir HKLM "${OWN_KEY}" "InstallDir"
  ReadRegStr $Mode HKLM "${OWN_KEY}" "Mode"
  ${If} $InstalledVersion != ""
    ${VersionCompare} $InstalledVersion ${VERSION} $0
    ${If} $0 == 1
      MessageBox MB_OK|MB_ICONSTOP "Nainstalována je novější verze $InstalledVersion. Verzi ${VERSION} nelze \
        nainstalovat přes ni; chcete-li se k ní vrátit, odinstalujte nejprve novější verzi." /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/MODE=" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode $R1
  ${EndIf}
  ${If} $Mode != "desktop"
    StrCpy $Mode "service"
  ${EndIf}
  ; The folder: the installed one, else /D= when given (NSIS sets it before .onInit), else
  ; the calculation program's, else Program Files.
  ; An upgrade stays in the installed folder, whatever /D= says (to move: uninstall first).
  ${If} $InstalledDir != ""
    StrCpy $INSTDIR $InstalledDir
  ${ElseIf} $INSTDIR == ""
    StrCpy $INSTDIR "$PROGRAMFILES64\ZIVAZU"
    Call FindCalculationDir
    ${If} $CalculationDir != ""
      StrCpy $INSTDIR $CalculationDir
    ${EndIf}
  ${EndIf}
FunctionEnd

; An upgrade asks for no folder: it replaces the installed program where it is.
Function DirectoryPagePre
  ${If} $InstalledDir != ""
    Abort
  ${EndIf}
FunctionEnd

Function ModePage
  !insertmacro MUI_HEADER_TEXT "Způsob běhu" "Jak má server běžet?"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 24u "Jako služba systému Windows: podává od spuštění počítače, i když nikdo není přihlášen (doporučeno)"
  Pop $ServiceRadio
  ${NSD_CreateRadioButton} 0 34u 100% 24u "Jako program na ploše: podává, jen když je uživatel přihlášen, s oknem a ikonou u hodin"
  Pop $DesktopRadio
  ${If} $Mode == "desktop"
    ${NSD_Check} $DesktopRadio
  ${Else}
    ${NSD_Check} $ServiceRadio
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $DesktopRadio $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $Mode "desktop"
  ${Else}
    StrCpy $Mode "service"
  ${EndIf}
FunctionEnd

; The desktop program is offered to start at the end; the service runs already.
Function FinishPagePre
  ${If} $Mode == "service"
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Section "ZIVAZU"
  SetRegView 64
  SetShellVarContext all
  ; Nothing may hold zivazu.exe open while it is replaced: the service is stopped, the
  ; desktop program ended.
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $0 != ""
    DetailPrint "Zastavuji službu ZIVAZU"
    nsExec::ExecToLog 'net stop ZIVAZU'
    Pop $1
  ${EndIf}
  Call QuitDesktopProgram

  Call WaitUntilReplaceable
  SetOutPath "$INSTDIR"
  ; An old program must not run with new files: a zivazu.exe still held fails the setup.
  SetOverwrite try
  ClearErrors
  File "${STAGE}\zivazu.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Soubor $INSTDIR\zivazu.exe je používán a nelze jej nahradit. Ukončete program \
      a spusťte instalaci znovu." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  SetOverwrite on
  RMDir /r "$INSTDIR\WWWRoot"
  File /r "${STAGE}\WWWRoot"
  ; The operator's settings stay; the shipped ones only where there are none.
  SetOverwrite off
  File "${STAGE}\zivazu.ini"
  SetOverwrite on
  ; The demo data only where no calculation program's data is to be found: beside it, our
  ; Demodata\ would be taken before its Data\.
  !insertmacro IsCalculationDir $INSTDIR $2
  ${If} $2 == "yes"
  ${OrIf} ${FileExists} "$INSTDIR\Data\*.*"
    DetailPrint "Program Brennor nalezen: ukázková data se neinstalují"
    WriteRegDWORD HKLM "${OWN_KEY}" "Demodata" 0
  ${Else}
    File /r "${STAGE}\Demodata"
    WriteRegDWORD HKLM "${OWN_KEY}" "Demodata" 1
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\zivazu.exe" "" "$INSTDIR\zivazu.exe" 0

  WriteRegStr HKLM "${OWN_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${OWN_KEY}" "Mode" "$Mode"
  WriteRegStr HKLM "${OWN_KEY}" "Version" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zivazu.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; One way to register the service and the firewall rule: the program's own. A service
  ; of another zivazu.exe (registered by hand from an unpacked zip, say) is replaced; for
  ; the desktop program a service is removed. --install-service replaces the rule too.
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $Mode == "service"
    ${If} $0 != '"$INSTDIR\zivazu.exe" --service'
      ${If} $0 != ""
        nsExec::ExecToLog '"$INSTDIR\zivazu.exe" --uninstall-service'
        Pop $1
      ${EndIf}
      nsExec::ExecToLog '"$INSTDIR\zivazu.exe" --install-service'
      Pop $1
      ${If} $1 != 0
        MessageBox MB_OK|MB_ICONSTOP "Službu ZIVAZU se nepodařilo zaregistrovat (kód $1)." /SD IDOK
        SetErrorLevel 2
        Abort
      ${EndIf}
    ${EndIf}
    DetailPrint "Spouštím službu ZIVAZU"
    nsExec::ExecToLog 'net start ZIVAZU'
    Pop $1
  ${Else}
    ${If} $0 != ""
      nsExec::ExecToLog '"$INSTDIR\zivazu.exe" --uninstall-service'
      Pop $1
    ${EndIf}
    nsExec::ExecToLog '"$INSTDIR\zivazu.exe" --add-firewall-rule'
    Pop $1
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Removes the program and keeps zivazu.ini and the certificates (%ProgramData%\ZIVAZU\ and
; the users' %LOCALAPPDATA%\ZIVAZU\), as an upgrade or a new installation would want them.
Section "Uninstall"
  SetShellVarContext all
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $0 != ""
    nsExec::ExecToLog '"$INSTDIR\zivazu.exe" --uninstall-service'
    Pop $1
  ${EndIf}
  nsExec::ExecToLog '"$INSTDIR\zivazu.exe" --remove-firewall-rule'
  Pop $1
  FindWindow $0 "TZIVAZUApp"
  ${If} $0 != 0
    SendMessage $0 ${INSTANCE_MESSAGE} ${INSTANCE_QUIT} ${INSTANCE_QUIT} /TIMEOUT=2000
    Sleep 1000
  ${EndIf}
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "ZIVAZU"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\zivazu.exe"
  RMDir /r "$INSTDIR\WWWRoot"
  ReadRegDWORD $1 HKLM "${OWN_KEY}" "Demodata"
  ${If} $1 == 1
    RMDir /r "$INSTDIR\Demodata"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"  ; only when empty: zivazu.ini stays
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${OWN_KEY}"
SectionEnd
