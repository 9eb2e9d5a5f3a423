# The libraries the build compiles from Debian's source packages, which
# tools/bootstrap.sh fetches into .deps at the upstream versions that
# cmake/debian-sources.txt records. Configure stops when .deps is missing a
# package or holds another upstream version of it (a tree left by an older
# bootstrap), instead of building with it.
set(TESSALY_DEPS_DIR ${CMAKE_CURRENT_LIST_DIR}/../.deps CACHE PATH "Where tools/bootstrap.sh unpacks Debian's source packages")
set(TESSALY_DEBIAN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/debian-sources.txt)

# debian_source_dir(PACKAGE OUT_VAR): the unpacked source of PACKAGE, checked
# against the recorded upstream version.
function(debian_source_dir package out_var)
  file(STRINGS ${TESSALY_DEBIAN_SOURCES} lines REGEX "^${package}[ \t]")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cmake/debian-sources.txt must record ${package} once")
  endif()
  string(REGEX REPLACE "^${package}[ \t]+([^ \t]+).*$" "\\1" recorded "${lines}")

  get_filename_component(dir ${TESSALY_DEPS_DIR}/${package} ABSOLUTE)
  set(stamp ${dir}/.debian-version)
  # A later bootstrap that fetches another version configures the build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSALY_DEBIAN_SOURCES} ${stamp})
  if(NOT EXISTS ${stamp})
    message(FATAL_ERROR "The source of ${package} ${recorded} is not in ${dir}: run tools/bootstrap.sh")
  endif()
  file(STRINGS ${stamp} fetched LIMIT_COUNT 1)
  # The Debian version without its epoch and revision.
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${fetched}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  if(NOT upstream STREQUAL recorded)
    message(FATAL_ERROR "${dir} holds ${package} ${fetched}, but cmake/debian-sources.txt records "
      "upstream version ${recorded}: run tools/bootstrap.sh to fetch it")
  endif()
  message(STATUS "${package}: Debian source ${fetched}")
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
