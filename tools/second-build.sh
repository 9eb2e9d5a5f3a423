#!/usr/bin/env bash
# Builds the product executables a second time, from a copy of the sources in
# another folder: the reproducibility check compares them with the main build's,
# and the signing check turns signing on in the same tree, so that it only has
# to link and sign. Only the product targets are built (no tests).
# Usage: tools/second-build.sh WORK_DIR BUILD_TYPE
#   makes WORK_DIR/src (the sources), WORK_DIR/build and WORK_DIR/dist; a later
#   run builds again in the same WORK_DIR/build.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$1"
build_type="$2"

# The sources are copied afresh with their times, so that a later run rebuilds
# in the same tree only what changed since.
rm -rf "$work/src" "$work/dist"
mkdir -p "$work/src"
# The files of a fresh clone, plus uncommitted work; files deleted but not yet
# committed are skipped.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  tar -C "$source_dir" --null -T - --ignore-failed-read -cf - 2>/dev/null |
  tar -C "$work/src" -xf -
# The dependencies' sources that the bootstrap unpacked.
cp -a "$source_dir/.deps" "$work/src/.deps"

# Unsigned, into its own dist/: the signing check may have turned signing on here.
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF \
  -DTESSALY_DIST_DIR="$work/dist" -DTESSALY_SIGN_PKCS12= -DTESSALY_SIGN_PASSWORD_ENV= >/dev/null
cmake --build "$work/build" -j2 >/dev/null
