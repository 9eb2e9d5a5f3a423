#!/usr/bin/env bash
# Fetches the libraries the build compiles from Debian's source packages into
# .deps/PACKAGE (nothing of them is kept in this repository), with apt-get source
# from a deb-src list of our own, so that the system's sources stay as they are;
# apt checks the files against the signed index.
#
#   tools/fetch-debian-sources.sh [--refresh] [PACKAGE...]
#
# cmake/debian-sources.txt records each package's upstream version; this takes
# the newest Debian revision of it that the release's suites (bookworm,
# bookworm-updates and bookworm-security) offer: 1.14-1, then 1.14-1+deb12u1
# once a stable update lands. It writes the version it fetched into
# .deps/PACKAGE/.debian-version.
# A package already fetched at the recorded upstream version is kept without
# asking the mirror; --refresh asks anyway and takes a newer revision.
# Without PACKAGE arguments it fetches every package the list records.
#
# For tests: TESSALY_DEPS_DIR replaces .deps, and TESSALY_DEBIAN_SOURCE_LIST names
# a file of deb-src lines used instead of the Debian mirror's suites.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The Debian release whose suites (the release, its -updates and -security) are fetched from.
release=bookworm
versions="$root/cmake/debian-sources.txt"
deps="${TESSALY_DEPS_DIR:-$root/.deps}"

refresh=false
if [ "${1:-}" = --refresh ]; then refresh=true; shift; fi

# recorded_version PACKAGE: its upstream version in the list.
recorded_version() {
  awk -v package="$1" '$1 == package { print $2 }' "$versions"
}

# upstream_of VERSION: the Debian version without its epoch and revision.
upstream_of() {
  local version="${1#*:}"
  echo "${version%-*}"
}

# private_source_list FILE: the suites to fetch from, on this machine's Debian mirrors.
private_source_list() {
  if [ -n "${TESSALY_DEBIAN_SOURCE_LIST:-}" ]; then
    cp "$TESSALY_DEBIAN_SOURCE_LIST" "$1"
    return
  fi
  local uris mirror security keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  uris="$( (sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null
            sed -nE 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/p' /etc/apt/sources.list 2>/dev/null) |
          tr ' ' '\n' || true)"
  mirror="$(grep -E '/debian/?$' <<<"$uris" | head -n 1 || true)"
  security="$(grep -E '/debian-security/?$' <<<"$uris" | head -n 1 || true)"
  if [ -z "$mirror" ]; then
    echo "No Debian package source is configured in /etc/apt: cannot fetch the libraries' sources." >&2
    exit 1
  fi
  {
    echo "deb-src [signed-by=$keyring] $mirror $release main"
    echo "deb-src [signed-by=$keyring] $mirror $release-updates main"
    echo "deb-src [signed-by=$keyring] ${security:-http://deb.debian.org/debian-security} $release-security main"
  } >"$1"
}

apt_dir="$deps/apt"
apt_options=(-qq -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)")

# The private index, read once per run.
update_index() {
  [ -f "$apt_dir/sources.list" ] && return 0
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  private_source_list "$apt_dir/sources.list"
  apt-get "${apt_options[@]}" update
}

# revisions PACKAGE UPSTREAM: the Debian versions of UPSTREAM on offer, newest first.
revisions() {
  local package="$1" upstream="$2" version found=()
  while read -r version; do
    [ "$(upstream_of "$version")" = "$upstream" ] && found+=("$version")
  done < <(apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null | sed -n 's/^Version: //p')
  if [ ${#found[@]} -eq 0 ]; then
    echo "Debian offers no revision of $package $upstream (recorded in cmake/debian-sources.txt) in its suites; if the suites have moved on to a newer upstream version, record that one." >&2
    exit 1
  fi
  printf '%s\n' "${found[@]}" | sort -u | sort -r -V
}

# fetch PACKAGE: unpacks the newest revision of the recorded version into .deps/PACKAGE.
fetch() {
  local package="$1" upstream fetched=""
  upstream="$(recorded_version "$package")"
  if [ -z "$upstream" ]; then
    echo "cmake/debian-sources.txt records no package $package." >&2
    exit 1
  fi
  fetched="$(cat "$deps/$package/.debian-version" 2>/dev/null || true)"
  if [ -n "$fetched" ] && [ "$(upstream_of "$fetched")" = "$upstream" ] && ! $refresh; then return 0; fi

  update_index
  local version offered
  offered="$(revisions "$package" "$upstream")"
  # A mirror may list a revision whose files it does not serve (yet): the next
  # older one is taken then, and the run says so.
  for version in $offered; do
    [ "$version" = "$fetched" ] && return 0
    echo "Fetching the source of $package $version into $deps/$package"
    rm -rf "$apt_dir/source"
    mkdir -p "$apt_dir/source"
    if (cd "$apt_dir/source" && apt-get "${apt_options[@]}" source "$package=$version" >/dev/null 2>&1); then
      rm -rf "$deps/$package"
      mv "$apt_dir/source/$package-$upstream" "$deps/$package"
      echo "$version" >"$deps/$package/.debian-version"
      return 0
    fi
    echo "Warning: the mirror does not serve the source of $package $version; trying an older revision" >&2
  done
  echo "Cannot fetch any revision of $package $upstream from the mirror." >&2
  exit 1
}

mkdir -p "$deps"
rm -rf "$apt_dir"
trap 'rm -rf "$apt_dir"' EXIT
if [ $# -eq 0 ]; then
  mapfile -t packages < <(awk '!/^[[:space:]]*(#|$)/ { print $1 }' "$versions")
  set -- "${packages[@]}"
fi
for package in "$@"; do fetch "$package"; done
