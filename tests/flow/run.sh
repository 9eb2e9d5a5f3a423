#!/usr/bin/env bash
# Runs the end-to-end tests of the whole installer: the page in headless
# Chromium relayed to the stdio shell under Wine. They install for real, so they
# get a Wine prefix and a home folder of their own (Wine links the prefix's
# desktop and documents folders into the home folder), and Wine's menu builder
# is off: nothing lands outside this folder.
# Usage: tests/flow/run.sh WORK_DIR STDIO_EXE
set -euo pipefail
cd "$(dirname "$0")"
../../tools/bootstrap.sh
work="$1"
mkdir -p "$work/home"
export HOME="$work/home"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export TESSALY_STDIO_EXE="$2" TESSALY_FLOW_SCREENSHOTS="$work/screenshots"
../../tools/wine-prefix.sh "$WINEPREFIX"
exec node --test --test-concurrency=1 ./*.test.js
