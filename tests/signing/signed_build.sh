#!/usr/bin/env bash
# Turns Authenticode signing on in an existing build tree of the product (the
# second build's, which has compiled everything already, so that only the
# link and the signing run again), with a throwaway self-signed code-signing
# certificate:
# - a wrong or missing password fails the build with a clear message and leaves
#   no executable (signed, unsigned or half-written) in dist/;
# - with the right password every executable verifies against that certificate,
#   with a SHA-256 digest, and not against another one;
# - the password shows nowhere in the build tree or the build logs.
#
#   signed_build.sh BUILD_TREE WORK_DIR TARGET...
set -euo pipefail
build_tree="$1"
work="$2"
shift 2
targets=("$@")

mkdir -p "$work"
cd "$work"
rm -rf certificates dist logs
mkdir certificates logs

# Distinctive, so that any leak of it is found by a plain search.
password="pw-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
export TESSALY_TEST_SIGN_PASSWORD="$password"

make_certificate() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessaly Test $1" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=critical,digitalSignature" \
    -keyout "certificates/$1.key" -out "certificates/$1.pem" 2>/dev/null
}
make_certificate signer
make_certificate stranger
openssl pkcs12 -export -inkey certificates/signer.key -in certificates/signer.pem \
  -out certificates/signer.p12 -passout env:TESSALY_TEST_SIGN_PASSWORD

cmake "$build_tree" -DTESSALY_DIST_DIR="$work/dist" \
  -DTESSALY_SIGN_PKCS12="$work/certificates/signer.p12" \
  -DTESSALY_SIGN_PASSWORD_ENV=TESSALY_TEST_SIGN_PASSWORD >logs/configure.log

# Builds the targets with the password variable as given ("-" leaves it unset); the log keeps every command line.
build() {  # log password
  if [ "$2" = - ]; then
    env -u TESSALY_TEST_SIGN_PASSWORD cmake --build "$build_tree" -j2 -v --target "${targets[@]}" >"logs/$1" 2>&1
  else
    TESSALY_TEST_SIGN_PASSWORD="$2" cmake --build "$build_tree" -j2 -v --target "${targets[@]}" >"logs/$1" 2>&1
  fi
}

failures=0
check() {  # description command...
  local description="$1"
  shift
  if "$@"; then
    echo "ok: $description"
  else
    echo "FAILED: $description"
    failures=$((failures + 1))
  fi
}

fails() { ! "$@" >/dev/null 2>&1; }
# Whether the log holds the signing error for an executable in dist/ with exactly this reason.
says_why() {  # log reason
  sed -nE "s|^error: cannot sign $work/dist/[^ ]+\.exe: ||p" "logs/$1" | grep -qxF -- "$2"
}
dist_is_empty() { [ -z "$(ls -A dist 2>/dev/null)" ]; }

# Failing builds first, then the right password.
failing_cases=(
  "wrong.log|not-the-password|the certificate $work/certificates/signer.p12 does not open with the password in TESSALY_TEST_SIGN_PASSWORD (wrong password, or not a PKCS#12 file)"
  "unset.log|-|the environment variable TESSALY_TEST_SIGN_PASSWORD, which holds the password of $work/certificates/signer.p12, is not set"
)
for case in "${failing_cases[@]}"; do
  IFS='|' read -r log given expected <<<"$case"
  check "$log: the build fails" fails build "$log" "$given"
  check "$log: the error says why" says_why "$log" "$expected"
  check "$log: nothing is left in dist/" dist_is_empty
done

check "signed.log: the build succeeds" build signed.log "$password"
executables=(dist/*.exe)
check "one executable per signed target (${#targets[@]}), and nothing else, in dist/" \
  [ "$(ls -A dist | wc -l)" -eq "${#targets[@]}" -a "${#executables[@]}" -eq "${#targets[@]}" ]
for exe in "${executables[@]}"; do
  osslsigncode verify -CAfile certificates/signer.pem -in "$exe" >"logs/verify-$(basename "$exe").log" 2>&1 && verified=yes || verified=no
  check "$exe verifies against the signing certificate" [ "$verified" = yes ]
  check "$exe is signed with a SHA-256 digest" grep -q "^Message digest algorithm *: SHA256" "logs/verify-$(basename "$exe").log"
  check "$exe does not verify against another certificate" \
    fails osslsigncode verify -CAfile certificates/stranger.pem -in "$exe"
done

check "the password shows nowhere in the build tree or the logs" fails grep -rqF -- "$password" "$build_tree" logs

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed; the logs are in $work/logs"
  exit 1
fi
