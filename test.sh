#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every
# test: the unit tests and the stdio shell under Wine, the page in Chromium.
set -euo pipefail
cd "$(dirname "$0")"
tools/bootstrap.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build -j2
cd build
ctest --output-on-failure -j2
