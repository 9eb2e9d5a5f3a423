#!/usr/bin/env bash
# The two payload formats beside NSIS's zlib and /SOLID lzma installers of the
# same product, under Wine, printed as figures (run by hand, not a test).
#
# Assembles the large product (make_bench_product.py, LARGE_MB, 310 by
# default), builds the stdio installer with it twice through the build's
# options (TESSALY_PAYLOAD_FORMAT zip, then solid, in one build tree: only the
# payload and the link differ), builds the two NSIS installers with makensis,
# then runs ROUNDS (5) interleaved rounds (compare_payloads.py): payload sizes,
# extraction and whole-install times, peak private memory.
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

pack_seconds="{"
for format in zip solid; do
  cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DTESSALY_BENCH=ON \
    -DTESSALY_PAYLOAD_DIR="$product" -DTESSALY_PAYLOAD_FORMAT="$format" -DTESSALY_DIST_DIR="$work/dist-$format" >/dev/null
  started=$(date +%s.%N)
  cmake --build "$work/build" -j2 --target "payload_archive_$format" >/dev/null
  pack_seconds+="\"$format\": $(echo "$(date +%s.%N) - $started" | bc | awk '{printf "%.1f", $1}'),"
  cmake --build "$work/build" -j2 --target tessaly-setup-stdio >/dev/null
  cp "$work/build/payload/payload.$format" "$work/payload-large.$format"
done
pack_seconds="${pack_seconds%,}}"

for compressor in zlib lzma; do
  nsis="$work/nsis-$compressor-${mb}mb.exe"
  script="$work/nsis-$compressor-${mb}mb.nsi"
  setting=$([ "$compressor" = lzma ] && echo "/SOLID lzma" || echo zlib)
  python3 "$here/nsis_installer.py" "$product" "$nsis" "$script.new" --compressor "$setting"
  if [ ! -f "$nsis" ] || ! cmp -s "$script" "$script.new"; then
    echo "building $nsis with makensis"
    mv "$script.new" "$script"
    makensis -V2 "$script" >/dev/null
  else
    rm "$script.new"
  fi
done

cd "$here"
python3 compare_payloads.py --zip-exe "$work/dist-zip/tessaly-setup-stdio.exe" --zip-payload "$work/payload-large.zip" \
  --solid-exe "$work/dist-solid/tessaly-setup-stdio.exe" --solid-payload "$work/payload-large.solid" \
  --nsis-zlib "$work/nsis-zlib-${mb}mb.exe" --nsis-lzma "$work/nsis-lzma-${mb}mb.exe" \
  --drive "$WINEPREFIX/drive_c" --rounds "${ROUNDS:-5}" --settle "${SETTLE:-2}" --pack-seconds "$pack_seconds"
