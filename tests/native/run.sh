#!/usr/bin/env bash
# Builds the archive layer natively twice, with AddressSanitizer and
# UndefinedBehaviorSanitizer, then with ThreadSanitizer, and runs its sanitizer
# tests with each: a damaged payload must end in its message, never in memory
# misuse or a data race. The Windows-only parts it needs (the slim lock, the
# joined thread, the output file) come from tests/native/shim.
#     run.sh WORK_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$1"
libdeflate="$root/.deps/libdeflate"
zstd="$root/.deps/libzstd/lib"
mkdir -p "$work"

python3 "$root/tests/fixtures/make_archives.py" "$work/archives" >/dev/null
export TESSALY_ARCHIVES="$work/archives"

sources=(
  "$root/tests/native/archive_sanitized_test.cpp"
  "$root/archive/zip_reader.cpp" "$root/archive/entry_stream.cpp" "$root/archive/piece_inflater.cpp"
  "$root/archive/checksum.cpp" "$root/archive/parallel_extraction.cpp"
  "$root/archive/solid_archive.cpp" "$root/archive/solid_extraction.cpp"
  "$root/platform/text.cpp"
)
libdeflate_sources=(
  "$libdeflate/lib/deflate_decompress.c" "$libdeflate/lib/crc32.c" "$libdeflate/lib/utils.c"
  "$libdeflate/lib/x86/cpu_features.c"
)
# zstd's decompressor, as cmake/Zstd.cmake builds it.
zstd_sources=(
  "$zstd/common/entropy_common.c" "$zstd/common/error_private.c" "$zstd/common/fse_decompress.c"
  "$zstd/common/xxhash.c" "$zstd/common/zstd_common.c" "$zstd/decompress/huf_decompress.c"
  "$zstd/decompress/zstd_ddict.c" "$zstd/decompress/zstd_decompress.c" "$zstd/decompress/zstd_decompress_block.c"
)

for sanitizers in address,undefined thread; do
  build="$work/${sanitizers%%,*}"
  mkdir -p "$build"
  flags=(-O1 -g -fno-omit-frame-pointer "-fsanitize=$sanitizers")
  [ "$sanitizers" = address,undefined ] && flags+=(-fno-sanitize-recover=undefined)
  objects=()
  for source in "${libdeflate_sources[@]}"; do
    object="$build/$(basename "$source" .c).o"
    gcc "${flags[@]}" -I "$libdeflate" -c "$source" -o "$object"
    objects+=("$object")
  done
  for source in "${zstd_sources[@]}"; do
    object="$build/zstd_$(basename "$source" .c).o"
    gcc "${flags[@]}" -DZSTD_DISABLE_ASM -DZSTD_LEGACY_SUPPORT=0 -DXXH_NAMESPACE=ZSTD_ -I "$zstd" -c "$source" -o "$object"
    objects+=("$object")
  done
  g++ -std=c++20 "${flags[@]}" -I "$root/tests/native/shim" -I "$root" -I "$root/tests/unit" -isystem "$libdeflate" -isystem "$zstd" \
    "${sources[@]}" "${objects[@]}" -lgtest -lgtest_main -lz -pthread -o "$build/archive_sanitized_test"
  echo "== $sanitizers"
  rounds=$([ "$sanitizers" = thread ] && echo 200 || echo 1000)
  TESSALY_ROUNDS=$rounds ASAN_OPTIONS=halt_on_error=1 \
    TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/native/tsan_suppressions.txt" "$build/archive_sanitized_test"
done
