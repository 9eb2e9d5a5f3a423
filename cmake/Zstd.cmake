# zstd's decompressor alone, compiled from the Debian source package that
# tools/bootstrap.sh unpacks into .deps/libzstd: it decodes the blocks of a
# solid payload. No compressor, no legacy formats, no dictionary builder.
# Windows' calling convention is not the one of zstd's x86-64 assembly Huffman
# decoder, so the C decoder stands in for it. Built small, with zstd's own
# "minify" options (one Huffman decoder, one sequence decoder, no error
# texts) at -Os. The blocks decode in order on one thread, which the install
# waits for: the sequence decoder (zstd_decompress_block.c) keeps zstd's
# forced inlining, everything else goes without (ZSTD_NO_INLINE). Measured on
# the benchmark product: without any forced inlining (about 35 KB) the
# extraction took 0.87 s, this way 0.63 s for 8 KB more, with all of it
# 0.66 s for 16 KB more (the ZIP's: 0.67 to 0.69 s). It keeps the installer's
# own code within 900 KB.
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
target_compile_options(zstd_decompress PRIVATE -Os -w)
# Every source but the sequence decoder without zstd's forced inlining.
set_property(SOURCE
  ${zstd_dir}/lib/common/entropy_common.c ${zstd_dir}/lib/common/error_private.c
  ${zstd_dir}/lib/common/fse_decompress.c ${zstd_dir}/lib/common/xxhash.c ${zstd_dir}/lib/common/zstd_common.c
  ${zstd_dir}/lib/decompress/huf_decompress.c ${zstd_dir}/lib/decompress/zstd_ddict.c
  ${zstd_dir}/lib/decompress/zstd_decompress.c
  APPEND PROPERTY COMPILE_DEFINITIONS ZSTD_NO_INLINE)
