#!/usr/bin/env bash
# Builds the installer and runs it: the stdio build under Wine, its page in
# Chromium. With a display a 920 × 600 window opens; without one the install runs
# by itself and each screen is saved under build/preview/screenshots/install/
# (or uninstall/). It ends by
# saying where Tessaly landed in the preview's own Wine prefix.
# Options pass through to the installer: ./preview.sh --uninstall --install-dir 'C:\...'
set -euo pipefail
cd "$(dirname "$0")"
tools/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build -j2 --target tessaly-setup-stdio >/dev/null

# A prefix and home folder of the preview's own (Wine links the profile's folders
# into the home folder), and no menu entries written for the shortcuts.
work="$PWD/build/preview"
mkdir -p "$work/home"
export HOME="$work/home"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
tools/wine-prefix.sh "$WINEPREFIX"
exec node tests/flow/preview.js "$PWD/dist/tessaly-setup-stdio.exe" "$work/screenshots" "$@"
