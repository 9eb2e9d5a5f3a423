#!/usr/bin/env bash
# Installs the build and test tools this project needs (Debian packages, and
# the page tests' npm packages), quietly and only when something is missing.
# Safe to run again and again. With --tests it also insists on what only the
# tests need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  cmake make
  g++-mingw-w64-x86-64-win32 mingw-w64-tools
  libz-mingw-w64-dev dpkg-dev nlohmann-json3-dev libexpected-dev googletest
  # libdeflate's compressor packs the carried uninstaller; libzstd1's packs a
  # solid payload, zstd the tests' solid archives; apt-ftparchive (apt-utils)
  # makes the source-package test's local archive.
  libdeflate0 libzstd1 zstd apt-utils
  g++ libgtest-dev zlib1g-dev
  wine wine64
  unicode-data python3 python3-yaml
  librsvg2-bin icoutils fonts-dejavu-core
  osslsigncode openssl
  chromium fonts-noto-cjk xvfb
)

# The benchmarks compare with Info-ZIP unzip and with an NSIS installer.
[ "${1:-}" = --bench ] && packages+=(unzip nsis)

missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

# Node.js may come from another source than Debian; only its absence matters.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

# The build restores the WebView2 SDK with dotnet, which Debian does not package.
# The preview's stdio build needs no SDK; the tests build everything.
if [ "${1:-}" = --tests ] && ! command -v dotnet >/dev/null 2>&1; then
  echo "./test.sh needs the .NET SDK (dotnet), which this script cannot install: the build restores the WebView2 SDK (NuGet package Microsoft.Web.WebView2) with it. Install the .NET SDK and run ./test.sh again." >&2
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The cleanup-script test parses with the real PowerShell parser: PowerShell 7
# as a .NET tool in the build folder (NuGet serves it; Debian does not package it).
if [ "${1:-}" = --tests ]; then
  powershell_dir="$(cd "$(dirname "$0")/.." && pwd)/build/powershell"
  if [ ! -x "$powershell_dir/pwsh" ]; then
    echo "Installing PowerShell 7 into $powershell_dir"
    dotnet tool install --tool-path "$powershell_dir" PowerShell --version 7.6.9 >/dev/null
  fi
fi

# Libraries built from Debian's source packages, at the upstream versions that
# cmake/debian-sources.txt records, into .deps (cmake/DebianSources.cmake).
"$root/tools/fetch-debian-sources.sh"

# The page tests' npm packages, again whenever the lock file differs from the one last installed.
page_tests="$(cd "$(dirname "$0")/../tests/page" && pwd)"
stamp="$page_tests/node_modules/.installed-lock"
if ! cmp -s "$page_tests/package-lock.json" "$stamp" 2>/dev/null; then
  (cd "$page_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$page_tests/package-lock.json" "$stamp"
fi
