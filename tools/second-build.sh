#!/usr/bin/env bash
# Builds the product executables a second time, from a copy of the sources in
# another folder: the reproducibility check compares them with the main build's,
# and the signing check turns signing on in the same tree, so that it only has
# to link and sign. Only the product targets are built (no tests).
# Usage: tools/second-build.sh WORK_DIR BUILD_TYPE
#   makes WORK_DIR/src (the sources), WORK_DIR/build and WORK_DIR/dist.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$1"
build_type="$2"

rm -rf "$work"
mkdir -p "$work/src"
# The files of a fresh clone, plus uncommitted work; files deleted but not yet
# committed are skipped.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2>/dev/null |
  tar -C "$work/src" -xf -

cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF \
  -DTESSALY_DIST_DIR="$work/dist" >/dev/null
cmake --build "$work/build" -j2 >/dev/null
