; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer for both tools and the command line, made by scripts/windows/build.sh:
;   makensis -DVERSION=3.1 -DSTAGE=<the staged files> -DOUTFILE=<setup.exe> vfd-tools.nsi
; /S installs silently into the default folder (or /D=<folder>, given last).
; A 64-bit installer: the programs are 64-bit, and so it runs where only 64-bit Windows
; programs run (Wine without its 32-bit half).
Target amd64-unicode
!include "MUI2.nsh"

!define PRODUCT "VFD Tools"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vfd-tools"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ICON "${STAGE}\zoravel.ico"
!define MUI_UNICON "${STAGE}\zoravel.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Zoravel.lnk" "$INSTDIR\zoravel.exe" "" "$INSTDIR\zoravel.ico"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Tymbrik.lnk" "$INSTDIR\tymbrik.exe" "" "$INSTDIR\tymbrik.ico"
  ; The virtual display, for a point-of-sale program on this computer to reach through its
  ; network serial redirector (RFC 2217) at 127.0.0.1:4001.
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Virtual display (rfc2217 port 4001).lnk" "$INSTDIR\vfdsim.exe" "--rfc2217 4001" "$INSTDIR\vfdsim.ico"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  ; Listed in the system's Apps list, with its uninstaller.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zoravel.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\*.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\*.ico"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\80-9F"
  Delete "$INSTDIR\A0-BF"
  Delete "$INSTDIR\C0-DF"
  Delete "$INSTDIR\E0-FF"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
