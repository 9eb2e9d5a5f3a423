#!/usr/bin/env bash
# Compares the executables of two builds of the same sources, made in different
# folders (tools/second-build.sh makes the second), byte for byte.
# Usage: tools/check-reproducible.sh REFERENCE_DIST_DIR OTHER_DIST_DIR
set -euo pipefail
reference="$1"
other="$2"

names() { (cd "$1" && ls -1 -- *.exe 2>/dev/null) || true; }
if [ "$(names "$reference")" != "$(names "$other")" ]; then
  echo "the two builds made different executables:"
  diff <(names "$reference") <(names "$other") || true
  exit 1
fi
if [ -z "$(names "$reference")" ]; then
  echo "no executables in $reference"
  exit 1
fi

status=0
for exe in "$reference"/*.exe; do
  name="$(basename "$exe")"
  if cmp -s "$exe" "$other/$name"; then
    echo "identical: $name ($(stat -c %s "$exe") bytes)"
  else
    echo "differs: $name, first differing bytes (offset, one build, the other):"
    cmp -l "$exe" "$other/$name" | head -5
    status=1
  fi
done
exit "$status"
