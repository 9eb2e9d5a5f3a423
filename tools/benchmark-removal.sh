#!/usr/bin/env bash
# Removal of an installed tree under Wine against rm -rf of the same tree, printed
# as figures and a ratio. Usage: tools/benchmark-removal.sh [build dir] [files]
# (after ./test.sh, which builds the benchmark and the Wine prefix).
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
files="${2:-3000}"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bench="$build/tests/bench/removal_bench.exe"
root="$WINEPREFIX/drive_c/removal-bench"

# An install directory as the installer leaves it: the marker and, below it,
# folders of 50 small files each.
make_tree() {
  python3 - "$1" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
open(os.path.join(root, ".corvel-install"), "w").write("app=CorvelDemoBox\nversion=1.0.0\n")
for i in range(count):
    folder = os.path.join(root, "assets", f"pack-{i // 50:03}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file-{i:05}.dat"), "wb") as f:
        f.write(os.urandom(512))
PY
}

now_ns() { date +%s%N; }

rm -rf "$root"
mkdir -p "$root"
wine cmd.exe /c exit  # a warm wineserver, as during a real uninstall
for round in 1 2 3; do
  make_tree "$root/unix"
  make_tree "$root/wine"
  sync
  start=$(now_ns)
  rm -rf "$root/unix"
  end=$(now_ns)
  unix_ms=$(python3 -c "print(f'{($end - $start) / 1e6:.1f}')")
  wine_ms=$(wine "$bench" 'C:\removal-bench\wine' | tr -d '\r')
  ratio=$(python3 -c "print(f'{$wine_ms / $unix_ms:.2f}')")
  echo "round $round: $files files: remove_install_dir ${wine_ms} ms, rm -rf ${unix_ms} ms, ratio ${ratio}"
done
rm -rf "$root"
