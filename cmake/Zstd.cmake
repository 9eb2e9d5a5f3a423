# zstd's decompressor alone, compiled from the Debian source package that
# tools/bootstrap.sh unpacks into .deps/libzstd: it decodes the blocks of a
# solid payload. No compressor, no legacy formats, no dictionary builder.
# Windows' calling convention is not the one of zstd's x86-64 assembly Huffman
# decoder, so the C decoder stands in for it. Built small, as zstd's own
# "minify" options build it (one Huffman decoder, one sequence decoder, no
# forced inlining, no error texts): about 35 KB where -O2 takes over 100 KB of
# the installer's 900, and still about 950 MB/s on one core (1,450 at -O2),
# which is not what an install waits for.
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
  ZSTD_NO_INLINE HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_STRIP_ERROR_STRINGS)
target_compile_options(zstd_decompress PRIVATE -Os -w)
