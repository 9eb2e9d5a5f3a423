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

# Libraries built from Debian's source packages (nothing of them is kept in this
# repository): fetched with apt-get source from a deb-src list of our own, so that
# the system's sources stay as they are. apt checks the files against the signed
# index. The build compiles them (cmake/Libdeflate.cmake, cmake/LzmaDecoder.cmake).
deps="$root/.deps"

# fetch_debian_source PACKAGE VERSION: unpacks the pinned source into .deps/PACKAGE.
fetch_debian_source() {
  local package="$1" version="$2" apt_dir="$deps/apt"
  [ "$(cat "$deps/$package/.debian-version" 2>/dev/null)" = "$version" ] && return 0
  echo "Fetching the source of $package $version into $deps/$package"
  rm -rf "$apt_dir" "$deps/$package"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
  # The Debian mirror this machine's own package sources name.
  local mirror
  mirror="$( (sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null
              sed -nE 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/p' /etc/apt/sources.list 2>/dev/null) |
            tr ' ' '\n' | grep -E '/debian/?$' | head -n 1 || true)"
  if [ -z "$mirror" ]; then
    echo "No Debian package source is configured in /etc/apt: cannot fetch the source of $package." >&2
    exit 1
  fi
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
    >"$apt_dir/sources.list"
  local apt_options=(-qq -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)")
  apt-get "${apt_options[@]}" update
  (cd "$apt_dir/source" && apt-get "${apt_options[@]}" source "$package=$version" >/dev/null)
  mv "$apt_dir/source/$package-${version%-*}" "$deps/$package"
  echo "$version" >"$deps/$package/.debian-version"
  rm -rf "$apt_dir"
}

# libdeflate inflates the payload; the LZMA SDK's decoder unpacks the uninstaller
# that the installer carries.
fetch_debian_source libdeflate 1.14-1
fetch_debian_source lzma 9.22-2.2

# The page tests' npm packages, again whenever the lock file differs from the one last installed.
page_tests="$(cd "$(dirname "$0")/../tests/page" && pwd)"
stamp="$page_tests/node_modules/.installed-lock"
if ! cmp -s "$page_tests/package-lock.json" "$stamp" 2>/dev/null; then
  (cd "$page_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$page_tests/package-lock.json" "$stamp"
fi
