#!/usr/bin/env bash
# Install speed and memory under Wine, printed as figures (run by hand, not a test).
#
# Builds the stdio installer twice through the TESSALY_PAYLOAD_DIR option, with
# a small and a large product assembled from files already on this machine
# (make_bench_product.py; sizes in MB: SMALL_MB, LARGE_MB), and for each runs
# PAIRS interleaved pairs, each into a fresh folder after a sync and a settle of
# SETTLE seconds: our install under Wine, then Info-ZIP unzip of the same
# archive into the same file system. It prints the median ratio of our
# extraction to unzip and its spread, where our extraction's time goes (from
# extract_phases.exe), the installer's peak private memory, and the removal of
# the installed tree by our uninstall beside rm -rf of a copy of it, in
# milliseconds per file, and our tree removal beside a bare FindFirstFileW /
# DeleteFileW walk over copies of it (removal_walks.exe).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# Inside build/, which the layer check and git leave alone.
work="${BENCH_DIR:-$root/build/bench}"
here="$root/tools/bench"

"$root/tools/bootstrap.sh" --bench
command -v unzip >/dev/null || { echo "unzip is missing (Debian package unzip)"; exit 1; }
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tools/wine-prefix.sh" "$WINEPREFIX"

for size in large small; do
  mb=$([ "$size" = small ] && echo "${SMALL_MB:-60}" || echo "${LARGE_MB:-310}")
  product="$work/product-${mb}mb"
  [ -d "$product" ] || { echo "assembling $product"; python3 "$here/make_bench_product.py" "$product" "$mb"; }

  cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DTESSALY_BENCH=ON \
    -DTESSALY_PAYLOAD_DIR="$product" -DTESSALY_PAYLOAD_FORMAT=zip -DTESSALY_DIST_DIR="$work/dist-$size" >/dev/null
  cmake --build "$work/build" -j2 --target tessaly-setup-stdio extract_phases removal_walks >/dev/null
  cp "$work/build/payload/payload.zip" "$work/payload-$size.zip"

  python3 "$here/measure.py" --label "$size" --exe "$work/dist-$size/tessaly-setup-stdio.exe" \
    --archive "$work/payload-$size.zip" --phases "$work/build/tools/bench/extract_phases.exe" \
    --removal-walks "$work/build/tools/bench/removal_walks.exe" \
    --drive "$WINEPREFIX/drive_c" --pairs "${PAIRS:-5}" --settle "${SETTLE:-2}"
done
