#!/usr/bin/env bash
# Fuzzes natively with clang's libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer), for a fixed time each: the ZIP reader, its
# inflating (libdeflate for pieces, zlib for streams) and the entry-name rule,
# seeded with the extraction tests' archives and the demo payload and an
# archive with a segmented entry; then the solid payload's index reader and
# block decoder (zstd), seeded with the tests' solid payloads, hostile ones
# included (truncated and oversized blocks, overlapping offsets, escaping
# names, overflowing counts), and the demo product packed solid.
# Not part of the test run.   usage: tools/fuzz/run_fuzzer.sh [SECONDS] [zip|solid|both]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-300}"
targets="${2:-both}"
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
"$root/tools/bootstrap.sh" >/dev/null  # libdeflate's and zstd's sources
libdeflate="$root/.deps/libdeflate"
zstd="$root/.deps/libzstd/lib"
# fuzz NAME SECONDS SEEDS: runs one target, its corpus kept in NAME-runs, and tells what it found.
fuzz() {
  local name="$1" runs="$work/$1-runs"
  mkdir -p "$runs/corpus" "$runs/findings"
  (cd "$work" && "./$name" -max_total_time="$2" -max_len=262144 -print_final_stats=1 \
    -artifact_prefix="$runs/findings/" "$runs/corpus" "$3" 2>&1 | tee "$name.log" |
    grep -E "^#[0-9]+.*(DONE|pulse)|stat::|ERROR|SUMMARY" || true)
  echo "$name findings: $(ls "$runs/findings" | wc -l) (in $runs/findings)"
}

python3 "$root/tests/fixtures/make_archives.py" "$work/fixtures" >/dev/null
flags=(-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
common_sources=("$root/archive/checksum.cpp" "$root/archive/enclosed_name.cpp"
  "$root/platform/path_components.cpp" "$root/platform/comparison_key.cpp" "$root/platform/unicode_lowercase.cpp"
  "$root/platform/unicode_case_tables.cpp" "$root/platform/text.cpp")
(cd "$work" && clang "${flags[@]}" -I "$libdeflate" -c \
  "$libdeflate/lib/deflate_decompress.c" "$libdeflate/lib/crc32.c" "$libdeflate/lib/utils.c" \
  "$libdeflate/lib/x86/cpu_features.c")
libdeflate_objects=("$work/deflate_decompress.o" "$work/crc32.o" "$work/utils.o" "$work/cpu_features.o")

if [ "$targets" != solid ]; then
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" -isystem "$libdeflate" \
    "$root/tests/fuzz/zip_fuzzer.cpp" "$root/archive/zip_reader.cpp" "$root/archive/entry_stream.cpp" \
    "$root/archive/piece_inflater.cpp" "${common_sources[@]}" "${libdeflate_objects[@]}" -lz -o "$work/zip_fuzzer"
  mkdir -p "$work/zip-seeds"
  cp "$work"/fixtures/*.zip "$work/zip-seeds/"
  [ -f "$root/build/payload/payload.zip" ] && cp "$root/build/payload/payload.zip" "$work/zip-seeds/demo-payload.zip"
  # An entry large enough to be packed in segments.
  mkdir -p "$work/seed-product"
  python3 -c "print('tile river ember valley ' * 16000)" >"$work/seed-product/levels.txt"
  python3 "$root/tools/pack_payload.py" "$work/zip-seeds/segmented.zip" --dir "$work/seed-product"
  fuzz zip_fuzzer "$seconds" zip-seeds
fi

if [ "$targets" != zip ]; then
  zstd_objects=()
  for source in common/entropy_common.c common/error_private.c common/fse_decompress.c common/xxhash.c \
      common/zstd_common.c decompress/huf_decompress.c decompress/zstd_ddict.c decompress/zstd_decompress.c \
      decompress/zstd_decompress_block.c; do
    object="$work/zstd_$(basename "$source" .c).o"
    clang "${flags[@]}" -DZSTD_DISABLE_ASM -DZSTD_LEGACY_SUPPORT=0 -DXXH_NAMESPACE=ZSTD_ -I "$zstd" \
      -c "$zstd/$source" -o "$object"
    zstd_objects+=("$object")
  done
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" -isystem "$libdeflate" -isystem "$zstd" \
    -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION \
    "$root/tests/fuzz/solid_fuzzer.cpp" "$root/archive/solid_archive.cpp" "${common_sources[@]}" \
    "${libdeflate_objects[@]}" "${zstd_objects[@]}" -lz -o "$work/solid_fuzzer"
  mkdir -p "$work/solid-seeds" "$work/seed-product-solid"
  cp "$work"/fixtures/*.solid "$work/solid-seeds/"
  # The demo's data files and a file that spans blocks, packed solid.
  cp -r "$root/payload/files/." "$work/seed-product-solid/"
  python3 -c "print('tile river ember valley ' * 4000)" >"$work/seed-product-solid/levels.txt"
  python3 "$root/tools/pack_payload.py" "$work/solid-seeds/demo-payload.solid" --format solid \
    --dir "$work/seed-product-solid"
  fuzz solid_fuzzer "$seconds" solid-seeds
fi
