# The MinGW-w64 cross build of the whole program (the `windows` preset):
# Qt, libcurl, OpenSSL, SQLite and cpp-httplib come from the folders scripts/windows-toolchain.sh
# builds them in (or those given as LANXING_WINDOWS_PREFIXES); header-only libraries from the build machine are shown
# to the cross build through a folder of their own, so that /usr/include
# never reaches the Windows compiler.
if(NOT LANXING_WINDOWS_PREFIXES)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-toolchain.sh --prefixes
    OUTPUT_VARIABLE _prefixes OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(LANXING_WINDOWS_PREFIXES "${_prefixes}")
endif()
foreach(prefix IN LISTS LANXING_WINDOWS_PREFIXES)
  if(NOT EXISTS ${prefix}/.complete)
    message(FATAL_ERROR "${prefix} is not built: run `make windows-toolchain` first")
  endif()
endforeach()

set(_host_headers ${PROJECT_BINARY_DIR}/host-headers)
foreach(entry "CLI|CLI11" "nlohmann|nlohmann_json")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 include_dir)
  list(GET entry 1 package)
  file(MAKE_DIRECTORY ${_host_headers}/include ${_host_headers}/share/cmake/${package})
  file(CREATE_LINK /usr/include/${include_dir} ${_host_headers}/include/${include_dir} SYMBOLIC)
  file(GLOB _config_files /usr/share/cmake/${package}/*.cmake)
  if(NOT _config_files)
    message(FATAL_ERROR "the build machine has no ${package} (install-deps.sh installs it)")
  endif()
  file(COPY ${_config_files} DESTINATION ${_host_headers}/share/cmake/${package})
endforeach()

list(APPEND CMAKE_FIND_ROOT_PATH ${LANXING_WINDOWS_PREFIXES} ${_host_headers})
# Qt's tools (moc, rcc, uic) are the build machine's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Version resources and icons (packaging/windows.cmake); their scripts are
# UTF-8, for the Chinese names.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} --codepage=65001")

# Programs built here run under Wine (the tests, and their discovery at
# build time) through a wrapper that shows Wine where the DLLs are: where
# Qt, curl, OpenSSL and SQLite were built, and beside the compiler (its run time).
if(LANXING_WINE64)
  set(_dll_dirs "")
  foreach(prefix IN LISTS LANXING_WINDOWS_PREFIXES)
    list(APPEND _dll_dirs "${prefix}/bin")
  endforeach()
  foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE _dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_dir "${_dll}" DIRECTORY)
    get_filename_component(_dir "${_dir}" REALPATH)
    list(APPEND _dll_dirs "${_dir}")
  endforeach()
  list(REMOVE_DUPLICATES _dll_dirs)
  list(TRANSFORM _dll_dirs PREPEND "Z:")
  list(JOIN _dll_dirs ";" _winepath)
  string(REPLACE "/" "\\" _winepath "${_winepath}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/wine-run.sh CONTENT
"#!/bin/sh
WINEPATH='${_winepath}'
export WINEPATH
exec '${LANXING_WINE64}' \"$@\"
" @ONLY)
  file(CHMOD ${PROJECT_BINARY_DIR}/wine-run.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh)
endif()
