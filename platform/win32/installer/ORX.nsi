; The ORX installer: the module, its settings file, ORX.idl, the Windows
; programs and the README with docs/ and samples/ beside it (so that its links
; hold) into Program Files; the module registered with the regsvr32 of its
; bitness; an uninstaller that unregisters and removes it all. Built by the
; `installer` target of each Windows build, which writes DOCS (the macros
; OrxDocsInstall and OrxDocsUninstall, installer.cmake):
;
;   makensis -DVERSION=1.0.0.1 -DARCH=x64|x86 -DBINDIR=... -DSRCDIR=... -DOUTFILE=... -DDOCS=... ORX.nsi
;
; Silent: setup /S installs, uninstall.exe /S removes.
Unicode true
!include LogicLib.nsh

!ifndef VERSION | ARCH | BINDIR | SRCDIR | OUTFILE | DOCS
  !error "define VERSION, ARCH, BINDIR, SRCDIR, OUTFILE and DOCS"
!endif
!include "${DOCS}"

!if "${ARCH}" == "x64"
  ; A 64-bit installer: its $SYSDIR is the 64-bit system folder.
  Target amd64-unicode
  InstallDir "$PROGRAMFILES64\ORX"
!else
  ; A 32-bit installer: on 64-bit Windows its $SYSDIR is the 32-bit one.
  Target x86-unicode
  InstallDir "$PROGRAMFILES32\ORX"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ORX"

Name "ORX ${VERSION} (${ARCH})"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "ORX"
VIAddVersionKey "FileDescription" "ORX ${VERSION} (${ARCH}) setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "ORX"
  SetOutPath "$INSTDIR"
  File "${BINDIR}/ORX.ocx"
  File "${BINDIR}/ORX.passwords"
  File "${BINDIR}/orx-password-digest.exe"
  File "${BINDIR}/orx-handler-server.exe"
  File "${BINDIR}/orx-handler-sim.exe"
  File "${BINDIR}/orx-board-server.exe"
  File "${BINDIR}/OrxConsole.exe"
  File "${BINDIR}/orx-gem.exe"
  File "${SRCDIR}/control/ORX.idl"
  !insertmacro OrxDocsInstall
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\ORX.ocx"' $0
  ${If} $0 != 0
    DetailPrint "regsvr32 ORX.ocx failed ($0)"
    SetErrorLevel 2
    Abort "ORX.ocx could not be registered (regsvr32: $0)"
  ${EndIf}
  ; The test console and the GEM interface in every user's Start menu; the
  ; latter, a console program, runs with its defaults (passive on
  ; tcp:127.0.0.1:5000) in a console of its own, in the installation folder.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\ORX"
  CreateShortcut "$SMPROGRAMS\ORX\OrxConsole.lnk" "$INSTDIR\OrxConsole.exe"
  CreateShortcut "$SMPROGRAMS\ORX\orx-gem.lnk" "$INSTDIR\orx-gem.exe" "" "" 0 SW_SHOWNORMAL "" \
    "GEM over HSMS-SS for the handler, passive on tcp:127.0.0.1:5000"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ORX ${VERSION} (${ARCH})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\ORX.ocx"'
  Delete "$INSTDIR\ORX.ocx"
  Delete "$INSTDIR\ORX.passwords"
  Delete "$INSTDIR\orx-password-digest.exe"
  Delete "$INSTDIR\orx-handler-server.exe"
  Delete "$INSTDIR\orx-handler-sim.exe"
  Delete "$INSTDIR\orx-board-server.exe"
  Delete "$INSTDIR\OrxConsole.exe"
  Delete "$INSTDIR\orx-gem.exe"
  SetShellVarContext all
  Delete "$SMPROGRAMS\ORX\OrxConsole.lnk"
  Delete "$SMPROGRAMS\ORX\orx-gem.lnk"
  RMDir "$SMPROGRAMS\ORX"
  Delete "$INSTDIR\ORX.idl"
  !insertmacro OrxDocsUninstall
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
