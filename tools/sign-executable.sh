#!/usr/bin/env bash
# Signs one executable in place with an Authenticode signature (SHA-256).
#
#   sign-executable.sh [--osslsigncode PATH] --pkcs12 FILE --password-env NAME [--timestamp URL] EXE
#
# The certificate's password is taken from the environment variable NAME and
# reaches osslsigncode on its standard input, never on a command line. The
# signed copy is written beside EXE and moved over it only when signing
# succeeded; on any failure EXE is removed, so that the build fails and no
# unsigned executable stays where a signed one was asked for.
set -uo pipefail

osslsigncode=osslsigncode
pkcs12=
password_env=
timestamp=
exe=
while [ $# -gt 0 ]; do
  case "$1" in
    --osslsigncode) osslsigncode="$2"; shift 2 ;;
    --pkcs12) pkcs12="$2"; shift 2 ;;
    --password-env) password_env="$2"; shift 2 ;;
    --timestamp) timestamp="$2"; shift 2 ;;
    -*) echo "sign-executable.sh: unknown option $1" >&2; exit 2 ;;
    *) exe="$1"; shift ;;
  esac
done
if [ -z "$exe" ] || [ -z "$pkcs12" ] || [ -z "$password_env" ]; then
  echo "usage: sign-executable.sh [--osslsigncode PATH] --pkcs12 FILE --password-env NAME [--timestamp URL] EXE" >&2
  exit 2
fi

signed="$exe.signing"

fail() {
  rm -f -- "$signed" "$exe"
  echo "error: cannot sign $exe: $1" >&2
  exit 1
}

[ -f "$exe" ] || fail "the executable is missing"
[ -r "$pkcs12" ] || fail "cannot read the certificate $pkcs12"
[[ -v "$password_env" ]] || fail "the environment variable $password_env, which holds the password of $pkcs12, is not set"

arguments=(sign -pkcs12 "$pkcs12" -h sha256 -in "$exe" -out "$signed")
if [ -n "$timestamp" ]; then
  arguments+=(-ts "$timestamp")
fi
rm -f -- "$signed"
password="${!password_env}"
# printf is a shell builtin: the password is never a process argument.
if [ -n "$password" ]; then
  output=$(printf '%s' "$password" | "$osslsigncode" "${arguments[@]}" -readpass - 2>&1)
else
  # osslsigncode takes an empty answer on its input as a failed read, not as an empty password.
  output=$("$osslsigncode" "${arguments[@]}" </dev/null 2>&1)
fi
status=$?
unset password

if [ $status -ne 0 ]; then
  printf '%s\n' "$output" >&2
  if grep -q "Failed to parse PKCS#12" <<<"$output"; then
    fail "the certificate $pkcs12 does not open with the password in $password_env (wrong password, or not a PKCS#12 file)"
  fi
  fail "osslsigncode failed (exit code $status)"
fi
chmod --reference="$exe" -- "$signed" && mv -f -- "$signed" "$exe" || fail "cannot replace it with its signed copy $signed"
