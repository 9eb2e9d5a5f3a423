#!/usr/bin/env bash
# Builds the installer and runs it: the stdio build under Wine answers the
# page's first question, the installer state, and says where the executables are.
set -euo pipefail
cd "$(dirname "$0")"
tools/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build -j2 >/dev/null
tools/wine-prefix.sh "$PWD/build/wineprefix"

export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "Installer (WebView2 window, needs the WebView2 runtime): $PWD/dist/Tessaly-Setup.exe"
echo "Installer (stdio shell): $PWD/dist/tessaly-setup-stdio.exe"
printf '%s\n' '{"kind":"invoke","id":1,"cmd":"installer_get_state","args":{}}' \
              '{"kind":"invoke","id":2,"cmd":"installer_close","args":{}}' |
  wine dist/tessaly-setup-stdio.exe "$@"
