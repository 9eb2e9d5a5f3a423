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
# Programs a test leaves running in this prefix (the product started after an
# install, Wine's desktop process) end with the run, so none carries over into
# the next.
end_prefix_programs() { wineserver -k 2>/dev/null || true; }
end_prefix_programs
trap end_prefix_programs EXIT
../../tools/wine-prefix.sh "$WINEPREFIX"
# A test that timed out may leave an exe that still holds the runner's pipes:
# the runner exits when the tests are done instead of waiting for it.
node --test --test-concurrency=1 --test-force-exit ./*.test.js
