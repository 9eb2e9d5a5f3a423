# The WebView2 SDK's headers, restored from NuGet into the build tree by
# `dotnet restore` of a tiny project file; nothing of the package is committed.
# Only WebView2.h is used: the program loads the runtime through a loader of its own.
set(WEBVIEW2_SDK_VERSION 1.0.2903.40)
set(_packages ${CMAKE_BINARY_DIR}/nuget-packages)
set(_include ${_packages}/microsoft.web.webview2/${WEBVIEW2_SDK_VERSION}/build/native/include)

if(NOT EXISTS ${_include}/WebView2.h)
  find_program(DOTNET dotnet)
  if(NOT DOTNET)
    # The stdio build needs no SDK: the preview still works.
    message(NOTICE "dotnet not found: skipping Tessaly-Setup.exe and the tests, which need the WebView2 SDK from NuGet; the stdio build needs no SDK")
    set(TESSALY_HAVE_WEBVIEW2_SDK OFF)
    return()
  endif()
  message(STATUS "Restoring the WebView2 SDK ${WEBVIEW2_SDK_VERSION}")
  execute_process(
    COMMAND ${DOTNET} restore ${CMAKE_CURRENT_LIST_DIR}/webview2-sdk/webview2-sdk.csproj
            --packages ${_packages}
            -p:BaseIntermediateOutputPath=${CMAKE_BINARY_DIR}/webview2-sdk-obj/
    RESULT_VARIABLE _restored
    OUTPUT_VARIABLE _restore_output
    ERROR_VARIABLE _restore_output)
  if(NOT _restored EQUAL 0 OR NOT EXISTS ${_include}/WebView2.h)
    message(FATAL_ERROR "dotnet restore of the WebView2 SDK failed:\n${_restore_output}")
  endif()
endif()

# WebView2.h includes "EventToken.h"; mingw-w64 ships the same header in lower case.
set(_shim ${CMAKE_BINARY_DIR}/webview2-shim)
file(MAKE_DIRECTORY ${_shim})
file(WRITE ${_shim}/EventToken.h.in "#include <eventtoken.h>\n")
configure_file(${_shim}/EventToken.h.in ${_shim}/EventToken.h COPYONLY)

# Interface ids for __uuidof, declared from the header itself.
if(NOT EXISTS ${_shim}/webview2_uuids.h)
  execute_process(
    COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/webview2_uuids.py ${_include}/WebView2.h ${_shim}/webview2_uuids.h
    COMMAND_ERROR_IS_FATAL ANY)
endif()

set(TESSALY_HAVE_WEBVIEW2_SDK ON)
add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE ${_include} ${_shim})
