#!/usr/bin/env bash
# Upgrade, verify and repair against a fresh install, under Wine, on the large
# benchmark product (run by hand, not a test). Uses the stdio installer of the
# build in build/ (cmake --build build first) and the tests' replace_payload.exe
# to give it three payloads: the product A, a B with 5 % of the files changed
# (by count and by bytes) and a B with every file changed. ROUNDS interleaved
# rounds (default 5); medians and their ratios to a fresh install.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${BENCH_DIR:-$root/build/bench}"
here="$root/tools/bench"
build="${BUILD_DIR:-$root/build}"

mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tools/wine-prefix.sh" "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true  # exits non-zero when a server already runs
trap "wineserver -k" EXIT

mb="${LARGE_MB:-310}"
product="$work/product-${mb}mb"
[ -d "$product" ] || { echo "assembling $product"; python3 "$here/make_bench_product.py" "$product" "$mb"; }
python3 "$here/make_changed_product.py" "$product" "$work/product-b5" 5
python3 "$here/make_changed_product.py" "$product" "$work/product-ball" 100

replace="$(find "$build" -name replace_payload.exe | head -n 1)"
for version in a b5 ball; do
  folder="$product"
  [ "$version" = a ] || folder="$work/product-$version"
  python3 "$root/tools/pack_payload.py" "$work/record-$version.zip" --dir "$folder"
  cp "${DIST_DIR:-$root/dist}/tessaly-setup-stdio.exe" "$work/record-$version.exe"
  wine "$replace" "$work/record-$version.exe" "$work/record-$version.zip"
done

python3 "$here/measure_record.py" --a "$work/record-a.exe" --b5 "$work/record-b5.exe" \
  --ball "$work/record-ball.exe" --rounds "${ROUNDS:-5}"
