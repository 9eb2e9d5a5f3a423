#!/usr/bin/env bash
# Runs the page tests in headless Chromium, after installing what they need.
set -euo pipefail
cd "$(dirname "$0")"
../../tools/bootstrap.sh
exec node --test --test-concurrency=1 ./*.test.js
