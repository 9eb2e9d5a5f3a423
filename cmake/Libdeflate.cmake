# libdeflate's decompressor and CRC-32, compiled from the Debian source package
# that tools/bootstrap.sh unpacks into .deps/libdeflate. Optimised for speed even
# in a build for size: inflating is most of an install's work.
set(TESSALY_LIBDEFLATE_DIR ${CMAKE_SOURCE_DIR}/.deps/libdeflate CACHE PATH "libdeflate's unpacked source")
if(NOT EXISTS ${TESSALY_LIBDEFLATE_DIR}/libdeflate.h)
  message(FATAL_ERROR "libdeflate's source is not in ${TESSALY_LIBDEFLATE_DIR}: run tools/bootstrap.sh")
endif()
add_library(libdeflate STATIC
  ${TESSALY_LIBDEFLATE_DIR}/lib/deflate_decompress.c
  ${TESSALY_LIBDEFLATE_DIR}/lib/crc32.c
  ${TESSALY_LIBDEFLATE_DIR}/lib/utils.c
  ${TESSALY_LIBDEFLATE_DIR}/lib/x86/cpu_features.c)
target_include_directories(libdeflate SYSTEM PUBLIC ${TESSALY_LIBDEFLATE_DIR})
target_compile_options(libdeflate PRIVATE -O2 -w)
