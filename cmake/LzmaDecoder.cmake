# The LZMA SDK's decoder and its x86 branch converter, compiled from the Debian
# source package that tools/bootstrap.sh unpacks into .deps/lzma. The installer
# unpacks the uninstaller it carries with them.
set(TESSALY_LZMA_DIR ${CMAKE_SOURCE_DIR}/.deps/lzma CACHE PATH "The LZMA SDK's unpacked source")
if(NOT EXISTS ${TESSALY_LZMA_DIR}/C/LzmaDec.h)
  message(FATAL_ERROR "The LZMA SDK's source is not in ${TESSALY_LZMA_DIR}: run tools/bootstrap.sh")
endif()
add_library(lzma_decoder STATIC ${TESSALY_LZMA_DIR}/C/LzmaDec.c ${TESSALY_LZMA_DIR}/C/Bra86.c)
target_include_directories(lzma_decoder SYSTEM PUBLIC ${TESSALY_LZMA_DIR}/C)
target_compile_options(lzma_decoder PRIVATE -w)
