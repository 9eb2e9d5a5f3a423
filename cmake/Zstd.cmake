# zstd's decompressor alone, compiled from the Debian source package that
# tools/bootstrap.sh unpacks into .deps/libzstd: it decodes the blocks of a
# solid payload. No compressor, no legacy formats, no dictionary builder.
# Windows' calling convention is not the one of zstd's x86-64 assembly Huffman
# decoder, so the C decoder stands in for it. With some of zstd's own
# "minify" options (one Huffman decoder, one sequence decoder, no error
# texts), but at -O2 and with zstd's forced inlining: the blocks decode in
# order on one thread, which the install waits for. Built at -Os without that
# inlining (about 35 KB) it decoded at 700 MB/s on one core, at -Os with it
# (16 KB more) at 1,050, at -O2 (20 KB more again) at 1,200, which made the
# benchmark's extraction 0.05 s quicker (0.61 s against 0.66).
include(${CMAKE_CURRENT_LIST_DIR}/DebianSources.cmake)
debian_source_dir(libzstd zstd_dir)
add_library(zstd_decompress STATIC
  ${zstd_dir}/lib/common/entropy_common.c
  ${zstd_dir}/lib/common/error_private.c
  ${zstd_dir}/lib/common/fse_decompress.c
  ${zstd_dir}/lib/common/xxhash.c
  ${zstd_dir}/lib/common/zstd_common.c
  ${zstd_dir}/lib/decompress/huf_decompress.c
  ${zstd_dir}/lib/decompress/zstd_ddict.c
  ${zstd_dir}/lib/decompress/zstd_decompress.c
  ${zstd_dir}/lib/decompress/zstd_decompress_block.c)
target_include_directories(zstd_decompress SYSTEM PUBLIC ${zstd_dir}/lib)
target_compile_definitions(zstd_decompress PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0 XXH_NAMESPACE=ZSTD_
  HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_STRIP_ERROR_STRINGS)
target_compile_options(zstd_decompress PRIVATE -O2 -w)
