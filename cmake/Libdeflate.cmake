# libdeflate's decompressor and CRC-32, compiled from the Debian source package
# that tools/bootstrap.sh unpacks into .deps/libdeflate. Optimised for speed even
# in a build for size: inflating is most of an install's work.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSources.cmake)
debian_source_dir(libdeflate libdeflate_dir)
add_library(libdeflate STATIC
  ${libdeflate_dir}/lib/deflate_decompress.c
  ${libdeflate_dir}/lib/crc32.c
  ${libdeflate_dir}/lib/utils.c
  ${libdeflate_dir}/lib/x86/cpu_features.c)
target_include_directories(libdeflate SYSTEM PUBLIC ${libdeflate_dir})
target_compile_options(libdeflate PRIVATE -O2 -w)
