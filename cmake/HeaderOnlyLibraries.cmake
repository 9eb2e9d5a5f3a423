# Debian's header-only libraries live in /usr/include, which must never be on the
# cross compiler's include path (it would pull in glibc headers). Expose only their
# own folders through a directory of links.
set(_links ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${_links})
foreach(_lib nlohmann tl)
  if(NOT EXISTS /usr/include/${_lib})
    message(FATAL_ERROR "/usr/include/${_lib} is missing: run tools/bootstrap.sh")
  endif()
  file(CREATE_LINK /usr/include/${_lib} ${_links}/${_lib} SYMBOLIC)
endforeach()

add_library(header_only INTERFACE)
target_include_directories(header_only SYSTEM INTERFACE ${_links})
