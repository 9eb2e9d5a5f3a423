#!/usr/bin/env python3
"""Writes the NSIS script of an installer that does what ours does with the
same product, for the install benchmark: a silent per-user install (NSIS 3,
amd64-unicode, zlib, or with --compressor "/SOLID lzma" one solid LZMA stream)
that unpacks the folder, writes its uninstaller, the uninstall entry's values
and the two shortcuts.

usage: nsis_installer.py PRODUCT_DIR OUTPUT_EXE SCRIPT [--compressor COMPRESSOR]
"""
import sys

SCRIPT = r'''Unicode true
Target amd64-unicode
SetCompressor {compressor}
SilentInstall silent
RequestExecutionLevel user
Name "Tessaly"
OutFile "{output}"
InstallDir "$LOCALAPPDATA\Programs\CorvelDemoBox"

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelDemoBoxNsis"

Section
  SetOutPath "$INSTDIR"
  File /r "{product}/*"
  WriteUninstaller "$INSTDIR\Uninstall Tessaly.exe"
  WriteRegStr HKCU "${{KEY}}" "DisplayName" "Tessaly"
  WriteRegStr HKCU "${{KEY}}" "DisplayVersion" "1.0.0"
  WriteRegStr HKCU "${{KEY}}" "Publisher" "Corvel"
  WriteRegStr HKCU "${{KEY}}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${{KEY}}" "DisplayIcon" "$INSTDIR\Tessaly.exe"
  WriteRegStr HKCU "${{KEY}}" "UninstallString" '"$INSTDIR\Uninstall Tessaly.exe"'
  WriteRegDWORD HKCU "${{KEY}}" "EstimatedSize" 1
  WriteRegDWORD HKCU "${{KEY}}" "NoModify" 1
  WriteRegDWORD HKCU "${{KEY}}" "NoRepair" 1
  CreateShortcut "$DESKTOP\Tessaly NSIS.lnk" "$INSTDIR\Tessaly.exe" "" "$INSTDIR\desktop-shortcut.ico"
  CreateShortcut "$SMPROGRAMS\Tessaly NSIS.lnk" "$INSTDIR\Tessaly.exe"
SectionEnd

Section "Uninstall"
  Delete "$DESKTOP\Tessaly NSIS.lnk"
  Delete "$SMPROGRAMS\Tessaly NSIS.lnk"
  DeleteRegKey HKCU "${{KEY}}"
  RMDir /r "$INSTDIR"
SectionEnd
'''


def main():
    product, output, script = sys.argv[1:4]
    compressor = sys.argv[5] if sys.argv[4:5] == ['--compressor'] else 'zlib'
    with open(script, 'w', encoding='utf-8') as f:
        f.write(SCRIPT.format(product=product, output=output, compressor=compressor))


if __name__ == '__main__':
    main()
