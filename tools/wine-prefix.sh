#!/usr/bin/env bash
# Makes the private Wine prefix for a test run (once) and keeps one wineserver
# alive for the run, so that every test binary starts without a cold server.
set -euo pipefail
export WINEPREFIX="$1"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Wine links the profile's Desktop, Documents and other folders to the Unix home
# folder; the tests create and delete shortcuts there, so each gets a folder of its
# own inside the prefix instead.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ] && [ -d "$link" ]; then
    rm "$link" && mkdir "$link"
  fi
done
# Persistent for five minutes after its last client (longer than any stretch of the
# run without a Wine program), so it ends by itself after the run.
# Every process that stays behind must hold none of the test runner's pipes, or
# the runner would wait for it: the server, and Wine's own services, which the
# first program of a session starts.
wineserver -p300 </dev/null >/dev/null 2>&1 || true  # exits non-zero when a server already runs
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
