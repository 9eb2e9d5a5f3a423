#!/usr/bin/env bash
# The whole install beside an NSIS installer of the same product, under Wine,
# printed as figures (run by hand, not a test).
#
# Assembles the large product (make_bench_product.py, LARGE_MB, 310 by
# default), builds the stdio installer with it and an NSIS 3 installer of the
# same folder with makensis (amd64-unicode, zlib, silent), then runs ROUNDS (5)
# interleaved rounds (compare_nsis.py) and prints the medians, their ratio and
# the split of our install into its phases.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${BENCH_DIR:-$root/build/bench}"
here="$root/tools/bench"

"$root/tools/bootstrap.sh" --bench
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tools/wine-prefix.sh" "$WINEPREFIX"

mb="${LARGE_MB:-310}"
product="$work/product-${mb}mb"
[ -d "$product" ] || { echo "assembling $product"; python3 "$here/make_bench_product.py" "$product" "$mb"; }

cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DTESSALY_BENCH=ON \
  -DTESSALY_PAYLOAD_DIR="$product" -DTESSALY_PAYLOAD_FORMAT=zip -DTESSALY_DIST_DIR="$work/dist-large" >/dev/null
cmake --build "$work/build" -j2 --target tessaly-setup-stdio install_steps >/dev/null

nsis="$work/nsis-${mb}mb.exe"
script="$work/nsis-${mb}mb.nsi"
python3 "$here/nsis_installer.py" "$product" "$nsis" "$script.new"
if [ ! -f "$nsis" ] || ! cmp -s "$script" "$script.new"; then
  echo "building $nsis with makensis"
  mv "$script.new" "$script"
  makensis -V2 "$script" >/dev/null
else
  rm "$script.new"
fi

cd "$here"
python3 compare_nsis.py --exe "$work/dist-large/tessaly-setup-stdio.exe" \
  --uninstaller "$work/dist-large/tessaly-uninstall-stdio.exe" --nsis "$nsis" \
  --steps "$work/build/tools/bench/install_steps.exe" --drive "$WINEPREFIX/drive_c" \
  --rounds "${ROUNDS:-5}" --settle "${SETTLE:-2}"
