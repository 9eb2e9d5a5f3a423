#!/usr/bin/env bash
# Install speed and memory under Wine, printed as figures (not a test).
#
# Builds the stdio installer twice through the TESSALY_PAYLOAD_DIR option, with
# a small and a large generated product (sizes in MB: SMALL_MB, LARGE_MB), and
# for each: installs it under Wine, then extracts the same archive with Info-ZIP
# unzip into the same file system, and prints the times, their ratio, where the
# install's time went (from the progress events), and the installer's peak
# memory beyond the size of its own executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${BENCH_DIR:-$root/build-bench}"
small_mb="${SMALL_MB:-25}"
large_mb="${LARGE_MB:-220}"
here="$root/tools/bench"

"$root/tools/bootstrap.sh"
command -v unzip >/dev/null || { echo "unzip is missing (Debian package unzip)"; exit 1; }
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tools/wine-prefix.sh" "$WINEPREFIX"

for size in small large; do
  mb=$([ "$size" = small ] && echo "$small_mb" || echo "$large_mb")
  data="$work/data-$size-${mb}mb"
  [ -d "$data" ] || { echo "generating $data"; python3 "$here/make_bench_payload.py" "$data" "$mb"; }

  cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF \
    -DTESSALY_PAYLOAD_DIR="$data" -DTESSALY_DIST_DIR="$work/dist-$size" >/dev/null
  cmake --build "$work/build" -j2 --target tessaly-setup-stdio >/dev/null
  exe="$work/dist-$size/tessaly-setup-stdio.exe"
  archive="$work/payload-$size.zip"
  cp "$work/build/payload/payload.zip" "$archive"

  target="$WINEPREFIX/drive_c/bench"
  rm -rf "$target"
  ours="$(python3 "$here/drive_install.py" "$exe" 'C:\bench\ours')"

  # unzip warns (exit code 1) that the names use backslashes, and extracts them as folders.
  unzip_seconds="$(python3 -c 'import subprocess, sys, time
start = time.monotonic()
code = subprocess.run(sys.argv[1:], stderr=subprocess.DEVNULL).returncode
assert code in (0, 1), code
print(time.monotonic() - start)' unzip -q -o "$archive" -d "$target/unzip")"

  python3 - "$ours" "$unzip_seconds" "$exe" "$archive" "$size" <<'PY'
import json, os, sys
ours, unzip_s, exe, archive, size = json.loads(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
assert ours['answer']['ok'], ours['answer']
events = dict(ours['events'])
extract_s = events[76] - events[8]
exe_size = os.path.getsize(exe)
entries = len(ours['events']) - 6
print(f"== {size} payload: archive {os.path.getsize(archive) / 1e6:.1f} MB, exe {exe_size / 1e6:.1f} MB, {entries} entries")
print(f"   before extraction (inspection, ending processes, write test): {events[8]:.2f} s")
print(f"   extraction (8 -> 76):                {extract_s:.2f} s")
print(f"   legacy files (76 -> 78):             {events[78] - events[76]:.2f} s")
print(f"   uninstaller copy and marker (78 -> 84): {events[84] - events[78]:.2f} s")
print(f"   registration, six reg.exe (84 -> 96): {events[96] - events[84]:.2f} s")
print(f"   whole install command:               {ours['seconds']:.2f} s")
print(f"   unzip of the same archive:           {unzip_s:.2f} s")
print(f"   ratio extraction / unzip:            {extract_s / unzip_s:.2f}")
print(f"   ratio whole install / unzip:         {ours['seconds'] / unzip_s:.2f}")
peak = ours['peak']
print(f"   peak resident memory {peak['VmHWM'] / 1e6:.1f} MB, beyond the exe {(peak['VmHWM'] - exe_size) / 1e6:.1f} MB; "
      f"peak private (anonymous) memory {peak['RssAnon'] / 1e6:.1f} MB")
PY
done
