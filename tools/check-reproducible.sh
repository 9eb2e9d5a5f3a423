#!/usr/bin/env bash
# Builds the product executables a second time, from a copy of the sources in
# another folder, and compares them byte for byte with those of the main build.
# Only the product targets are built (no tests), to keep the second build cheap.
# Usage: tools/check-reproducible.sh REFERENCE_DIST_DIR WORK_DIR BUILD_TYPE
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
reference="$1"
work="$2"
build_type="$3"

rm -rf "$work"
mkdir -p "$work/src"
# The files of a fresh clone, plus uncommitted work; files deleted but not yet
# committed are skipped.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2>/dev/null |
  tar -C "$work/src" -xf -
# The dependencies' sources that the bootstrap unpacked.
cp -a "$source_dir/.deps" "$work/src/.deps"

cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF \
  -DTESSALY_DIST_DIR="$work/dist" >/dev/null
cmake --build "$work/build" -j2 >/dev/null

names() { (cd "$1" && ls -1 -- *.exe 2>/dev/null) || true; }
if [ "$(names "$reference")" != "$(names "$work/dist")" ]; then
  echo "the two builds made different executables:"
  diff <(names "$reference") <(names "$work/dist") || true
  exit 1
fi
if [ -z "$(names "$reference")" ]; then
  echo "no executables in $reference"
  exit 1
fi

status=0
for exe in "$reference"/*.exe; do
  name="$(basename "$exe")"
  if cmp -s "$exe" "$work/dist/$name"; then
    echo "identical: $name ($(stat -c %s "$exe") bytes)"
  else
    echo "differs: $name, first differing bytes (offset, one build, the other):"
    cmp -l "$exe" "$work/dist/$name" | head -5
    status=1
  fi
done
[ "$status" -ne 0 ] || rm -rf "$work"
exit "$status"
