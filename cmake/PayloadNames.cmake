# The payload's file names checked when the build is configured. The globbed
# names go into make's rules as dependencies, and make cannot take some names
# that a product folder may hold (a ':' as in "Tessaly.exe:Zone.Identifier",
# which copying a download out of Windows leaves behind, or a trailing space):
# it would stop with its own "multiple target patterns" before the packer could
# name the file. So the packer's name check runs first, here.
function(tessaly_check_payload_names packer)
  execute_process(COMMAND python3 ${packer} --check-names ${ARGN}
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "${error}")
  endif()
endfunction()
