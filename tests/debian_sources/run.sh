#!/usr/bin/env bash
# The libraries' Debian source packages, without the network: a local archive
# made here stands in for Debian's suites.
#
# - A stable update: the archive offers the recorded upstream version only as a
#   +deb12u1 revision, beside a newer upstream version that must not be taken.
#   tools/fetch-debian-sources.sh fetches that revision, into an empty .deps and
#   over one an older bootstrap left, and libdeflate compiles from it.
# - Suites that no longer offer the recorded upstream version stop the fetch.
# - Configure stops at a .deps that is missing or holds another upstream version.
#
#   tests/debian_sources/run.sh WORK_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$1"
fetched_tree="${TESSALY_DEPS_DIR:-$root/.deps}/libdeflate"
upstream="$(awk '$1 == "libdeflate" { print $2 }' "$root/cmake/debian-sources.txt")"
update="$upstream-1+deb12u1"
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL $*"; exit 1; }

# add_source_package ARCHIVE VERSION: the fetched libdeflate tree as a source
# package of VERSION, its changelog saying so, in the flat archive ARCHIVE.
add_source_package() {
  local archive="$1" version="$2" tree="$work/packages/libdeflate-${2%-*}"
  rm -rf "$tree"
  mkdir -p "$archive" "$work/packages"
  cp -a "$fetched_tree" "$tree"
  rm -rf "$tree/.pc" "$tree/.debian-version"
  # An unpacked tree with its patches applied, packed as it stands.
  echo "1.0" >"$tree/debian/source/format"
  { printf 'libdeflate (%s) bookworm-security; urgency=medium\n\n  * A stable update.\n\n' "$version"
    printf ' -- Tessaly Tests <tests@example.invalid>  Mon, 14 Dec 2026 00:00:00 +0000\n\n'
    cat "$tree/debian/changelog"; } >"$tree/debian/changelog.new"
  mv "$tree/debian/changelog.new" "$tree/debian/changelog"
  (cd "$work/packages" && dpkg-source -q -b "libdeflate-${version%-*}" >/dev/null 2>&1)
  mv "$work/packages/libdeflate_${version}".* "$archive/"
  (cd "$archive" && apt-ftparchive -q sources . >Sources 2>/dev/null && apt-ftparchive -q release . >Release)
}

# fetch DEPS_DIR ARCHIVE...: the fetch script with a source list of those archives only.
fetch() {
  local deps="$1" list="$work/sources-$RANDOM.list"
  shift
  for archive in "$@"; do echo "deb-src [trusted=yes] file:$archive ./"; done >"$list"
  TESSALY_DEPS_DIR="$deps" TESSALY_DEBIAN_SOURCE_LIST="$list" "$root/tools/fetch-debian-sources.sh" libdeflate
}

# configure DEPS_DIR BUILD_DIR: configures the libdeflate part of the build against DEPS_DIR.
configure() {
  cmake -S "$root/tests/debian_sources" -B "$2" -DTESSALY_DEPS_DIR="$1" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel
}

add_source_package "$work/stable-update" "$update"
add_source_package "$work/newer-upstream" "1.99-1"

# The update, taken into an empty .deps and over an older upstream version.
mkdir -p "$work/stale-deps/libdeflate"
echo "1.12-1" >"$work/stale-deps/libdeflate/.debian-version"
for deps in "$work/fresh-deps" "$work/stale-deps"; do
  fetch "$deps" "$work/stable-update" "$work/newer-upstream" >"$work/fetch.log" 2>&1 || { cat "$work/fetch.log"; fail "fetch into $deps"; }
  got="$(cat "$deps/libdeflate/.debian-version")"
  [ "$got" = "$update" ] || fail "fetch into $deps: got libdeflate $got, expected $update"
  grep -q "A stable update" "$deps/libdeflate/debian/changelog" || fail "fetch into $deps: the tree is not the update's"
  echo "ok   fetch into $(basename "$deps"): $got"
done

# Suites that moved on to another upstream version: the fetch stops and says why.
if fetch "$work/moved-on-deps" "$work/newer-upstream" >"$work/fetch.log" 2>&1; then fail "fetch without the recorded version succeeded"; fi
grep -q "Debian offers no revision of libdeflate $upstream" "$work/fetch.log" || { cat "$work/fetch.log"; fail "fetch without the recorded version: no message"; }
echo "ok   suites without libdeflate $upstream: the fetch stops"

# The updated revision compiles.
configure "$work/fresh-deps" "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure with $update"; }
cmake --build "$work/build" --target libdeflate -j2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build with $update"; }
echo "ok   libdeflate $update compiles"

# Configure at a .deps that does not match the recorded version.
cp -a "$work/fresh-deps" "$work/older-deps"
echo "1.12-1" >"$work/older-deps/libdeflate/.debian-version"
cp -a "$work/fresh-deps" "$work/epoch-deps"
echo "1:$upstream-3" >"$work/epoch-deps/libdeflate/.debian-version"
while IFS='|' read -r what deps expected; do
  if [ -z "$expected" ]; then
    configure "$work/$deps" "$work/configure-$deps" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "$what: configure stopped"; }
  else
    if configure "$work/$deps" "$work/configure-$deps" >"$work/configure.log" 2>&1; then fail "$what: configure went on"; fi
    # CMake wraps a message's lines.
    tr -s ' \n' ' ' <"$work/configure.log" | grep -qF "$expected" || { cat "$work/configure.log"; fail "$what: no message \"$expected\""; }
  fi
  echo "ok   configure, $what"
done <<CASES
no .deps|missing-deps|The source of libdeflate $upstream is not in $work/missing-deps/libdeflate: run tools/bootstrap.sh
another upstream version|older-deps|holds libdeflate 1.12-1, but cmake/debian-sources.txt records upstream version $upstream: run tools/bootstrap.sh
another epoch and revision of the recorded version|epoch-deps|
CASES
