# Authenticode signing of the finished executables, off unless a certificate is
# given. The password never enters CMake: only the name of the environment
# variable that holds it at build time does, so it stays out of the cache, the
# generated build files and the build log.
set(TESSALY_SIGN_PKCS12 "" CACHE FILEPATH
  "PKCS#12 certificate (.pfx/.p12) that signs the executables in dist/; empty builds them unsigned")
set(TESSALY_SIGN_PASSWORD_ENV "" CACHE STRING
  "Name of the environment variable that holds the certificate's password while building")
set(TESSALY_SIGN_TIMESTAMP_URL "" CACHE STRING
  "Optional RFC 3161 timestamp server, so that signatures outlive the certificate")

if(TESSALY_SIGN_PKCS12)
  get_filename_component(TESSALY_SIGNING_CERTIFICATE "${TESSALY_SIGN_PKCS12}" ABSOLUTE)
  if(NOT EXISTS "${TESSALY_SIGNING_CERTIFICATE}" OR IS_DIRECTORY "${TESSALY_SIGNING_CERTIFICATE}")
    message(FATAL_ERROR "TESSALY_SIGN_PKCS12: cannot read the signing certificate ${TESSALY_SIGNING_CERTIFICATE}")
  endif()
  if(NOT TESSALY_SIGN_PASSWORD_ENV MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "TESSALY_SIGN_PASSWORD_ENV must name the environment variable that holds "
      "the password of ${TESSALY_SIGNING_CERTIFICATE} (got \"${TESSALY_SIGN_PASSWORD_ENV}\")")
  endif()
  find_program(TESSALY_OSSLSIGNCODE osslsigncode)
  if(NOT TESSALY_OSSLSIGNCODE)
    message(FATAL_ERROR "osslsigncode is missing: run tools/bootstrap.sh")
  endif()
  set(_signing_settings "${TESSALY_SIGNING_CERTIFICATE}\n${TESSALY_SIGN_PASSWORD_ENV}\n${TESSALY_SIGN_TIMESTAMP_URL}\n")
else()
  set(_signing_settings "unsigned\n")
endif()

set(TESSALY_SIGN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tools/sign-executable.sh)

# Changes whenever the signing settings do, so that every signed target links
# (and signs) again, or links again unsigned when signing is turned off.
set(TESSALY_SIGNING_STAMP ${CMAKE_BINARY_DIR}/signing-settings.txt)
file(CONFIGURE OUTPUT ${TESSALY_SIGNING_STAMP} CONTENT "${_signing_settings}")

# Signs the executable of `target` when a certificate is configured. The
# signature must cover the final bytes, so the step is added at the end of the
# calling directory, after every other post-build step of the target (the
# executables are stripped while linking, and their resources are linked in).
function(tessaly_sign_executable target)
  set_property(GLOBAL APPEND PROPERTY TESSALY_SIGNED_TARGETS ${target})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TESSALY_SIGNING_STAMP})
  if(TESSALY_SIGN_PKCS12)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TESSALY_SIGNING_CERTIFICATE})
    # A deferred call reads its arguments only when it runs: pass the name itself.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tessaly_add_signing_step [[${target}]])")
  endif()
endfunction()

function(_tessaly_add_signing_step target)
  set(timestamp)
  if(TESSALY_SIGN_TIMESTAMP_URL)
    set(timestamp --timestamp ${TESSALY_SIGN_TIMESTAMP_URL})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TESSALY_SIGN_SCRIPT}
      --osslsigncode ${TESSALY_OSSLSIGNCODE}
      --pkcs12 ${TESSALY_SIGNING_CERTIFICATE}
      --password-env ${TESSALY_SIGN_PASSWORD_ENV}
      ${timestamp}
      $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
endfunction()
