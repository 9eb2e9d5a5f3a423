#!/usr/bin/env bash
# Fuzzes natively with clang's libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer), for a fixed time: the archive reader, its
# inflating (libdeflate for pieces, zlib for streams) and the entry-name rule,
# seeded with the extraction tests' archives and the demo payload and an
# archive with a segmented entry.
# Not part of the test run.   usage: tools/fuzz/run_fuzzer.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-300}"
work="${FUZZ_DIR:-$root/build-fuzz}"

missing=()
for pkg in clang libclang-rt-14-dev zlib1g-dev libexpected-dev python3; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$work/corpus" "$work/seeds" "$work/findings"
"$root/tools/bootstrap.sh" >/dev/null  # libdeflate's source
libdeflate="$root/.deps/libdeflate"
(cd "$work" && clang -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I "$libdeflate" -c \
  "$libdeflate/lib/deflate_decompress.c" "$libdeflate/lib/crc32.c" "$libdeflate/lib/utils.c" \
  "$libdeflate/lib/x86/cpu_features.c")
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root" -isystem "$libdeflate" \
  "$root/tests/fuzz/zip_fuzzer.cpp" "$root/archive/zip_reader.cpp" "$root/archive/entry_stream.cpp" \
  "$root/archive/piece_inflater.cpp" "$root/archive/checksum.cpp" \
  "$root/archive/enclosed_name.cpp" \
  "$root/platform/path_components.cpp" "$root/platform/comparison_key.cpp" "$root/platform/unicode_lowercase.cpp" \
  "$root/platform/unicode_case_tables.cpp" "$root/platform/text.cpp" \
  "$work/deflate_decompress.o" "$work/crc32.o" "$work/utils.o" "$work/cpu_features.o" -lz -o "$work/zip_fuzzer"

python3 "$root/tests/fixtures/make_archives.py" "$work/seeds"
[ -f "$root/build/payload/payload.zip" ] && cp "$root/build/payload/payload.zip" "$work/seeds/demo-payload.zip"
# An entry large enough to be packed in segments.
mkdir -p "$work/seed-product"
python3 -c "print('tile river ember valley ' * 16000)" >"$work/seed-product/levels.txt"
python3 "$root/tools/pack_payload.py" "$work/seeds/segmented.zip" --dir "$work/seed-product"

cd "$work"
./zip_fuzzer -max_total_time="$seconds" -max_len=262144 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" corpus seeds 2>&1 | tee fuzz.log | grep -E "^#[0-9]+.*(DONE|pulse)|stat::|ERROR|SUMMARY" || true
echo "findings: $(ls findings | wc -l) (in $work/findings)"
