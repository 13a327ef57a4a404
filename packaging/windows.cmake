# Windows: version resources and icons on the programs, one folder with
# everything a program needs beside it (`cmake --install`, component
# "windows"), and from that folder the portable ZIP and the NSIS installer
# (target windows_packages, output in packages/).

# The icon, made from the PNG sizes the window uses.
set(icon_pngs "")
foreach(size 16 32 48 64 128 256)
  list(APPEND icon_pngs ${CMAKE_CURRENT_SOURCE_DIR}/icons/lanxing-${size}.png)
endforeach()
set(LANXING_ICO ${CMAKE_CURRENT_BINARY_DIR}/lanxing.ico)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${LANXING_ICO}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_ico.py ${LANXING_ICO} ${icon_pngs}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_ico.py ${icon_pngs}
  COMMENT "Windows icon"
  VERBATIM)
add_custom_target(lanxing_windows_icon DEPENDS ${LANXING_ICO})

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RC_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
set(RC_COMPANY "${LANXING_VENDOR}")
set(RC_ICON ${LANXING_ICO})
# Each program's description, as Explorer shows it.
foreach(entry "lanxing|${LANXING_SOFTWARE_NAME}"
              "lanxing-updater|${LANXING_SOFTWARE_NAME} 更新器"
              "lanxing-backtest|${LANXING_SOFTWARE_NAME} 回测"
              "lanxing-sign|${LANXING_SOFTWARE_NAME} 发布签名"
              "lanxing-service|${LANXING_SOFTWARE_NAME} 参考数据服务")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 RC_TARGET)
  list(GET entry 1 RC_DESCRIPTION)
  if(TARGET ${RC_TARGET})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/resources/${RC_TARGET}.rc)
    configure_file(windows/version.rc.in ${rc} @ONLY)
    target_sources(${RC_TARGET} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${LANXING_ICO})
    add_dependencies(${RC_TARGET} lanxing_windows_icon)
  endif()
endforeach()
# The folder: the programs, Qt's platform and style plugins, and every DLL
# the programs and plugins import (found from their import tables when
# installing; a DLL that is neither found nor part of Windows fails the
# install).
set(windows_programs "")
foreach(target lanxing lanxing-backtest lanxing-sign lanxing-service)
  if(TARGET ${target})
    list(APPEND windows_programs ${target})
  endif()
endforeach()
install(TARGETS ${windows_programs} RUNTIME DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

find_package(Qt6 REQUIRED COMPONENTS Core)
get_target_property(qt_core_location Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_location)
  get_target_property(qt_core_location Qt6::Core LOCATION)
endif()
get_filename_component(qt_bin_dir ${qt_core_location} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin_dir} DIRECTORY)
set(qt_plugins "")
foreach(plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll)
  set(file ${qt_prefix}/plugins/${plugin})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Qt for Windows has no ${plugin} (${file})")
  endif()
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${file} DESTINATION ${folder} COMPONENT windows EXCLUDE_FROM_ALL)
  list(APPEND qt_plugins ${plugin})
endforeach()
# Qt's own Chinese texts for the standard buttons (确定, 取消, 重试): the
# program and the updater look for them in translations/ beside themselves.
# The file is the same on every platform; it comes from Debian's Qt 6.4.2
# translations (qt6-translations-l10n), the release the Windows Qt is built from.
set(LANXING_QT_TRANSLATION /usr/share/qt6/translations/qtbase_zh_CN.qm
    CACHE FILEPATH "Qt's Chinese translation deployed beside the Windows programs")
if(NOT EXISTS ${LANXING_QT_TRANSLATION})
  message(FATAL_ERROR "no ${LANXING_QT_TRANSLATION}: install qt6-translations-l10n")
endif()
install(FILES ${LANXING_QT_TRANSLATION} DESTINATION translations COMPONENT windows EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows EXCLUDE_FROM_ALL)
configure_file(windows/README-windows.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

# Where the DLLs are looked for: beside each imported library Qt, curl and
# OpenSSL come with, and the compiler's run time.
set(dll_dirs ${qt_bin_dir})
foreach(prefix IN LISTS LANXING_WINDOWS_PREFIXES)
  list(APPEND dll_dirs ${prefix}/bin)
endforeach()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
      OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${runtime_path}")
      get_filename_component(runtime_dir ${runtime_path} DIRECTORY REALPATH)
      list(APPEND dll_dirs ${runtime_dir})
    endif()
  endforeach()
  # The import libraries of the system's own DLLs: a DLL with one is part of Windows.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libkernel32.a
    OUTPUT_VARIABLE kernel32_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(system_import_dir ${kernel32_lib} DIRECTORY REALPATH)
endif()
if(NOT CMAKE_OBJDUMP OR NOT IS_DIRECTORY "${system_import_dir}")
  message(FATAL_ERROR "the Windows folder needs MinGW-w64's objdump and import libraries")
endif()
list(REMOVE_DUPLICATES dll_dirs)

install(CODE "
  set(LANXING_EXECUTABLES \"\${CMAKE_INSTALL_PREFIX}/lanxing.exe\" \"$<TARGET_FILE:lanxing-updater>\")
  foreach(program ${windows_programs})
    list(APPEND LANXING_EXECUTABLES \"\${CMAKE_INSTALL_PREFIX}/\${program}.exe\")
  endforeach()
  set(LANXING_PLUGINS \"\")
  foreach(plugin ${qt_plugins})
    list(APPEND LANXING_PLUGINS \"\${CMAKE_INSTALL_PREFIX}/\${plugin}\")
  endforeach()
  set(LANXING_DLL_DIRS \"${dll_dirs}\")
  set(LANXING_SYSTEM_IMPORT_DIR \"${system_import_dir}\")
  set(LANXING_OBJDUMP \"${CMAKE_OBJDUMP}\")
  include(\"${CMAKE_CURRENT_SOURCE_DIR}/windows/deploy_dlls.cmake\")
" COMPONENT windows EXCLUDE_FROM_ALL)

# The packages: `cmake --build --preset windows --target windows_packages`.
set(LANXING_WINDOWS_PACKAGES_DIR ${PROJECT_BINARY_DIR}/packages CACHE PATH "Where the Windows packages are made")
find_program(MAKENSIS_EXECUTABLE makensis)
add_custom_target(windows_packages
  COMMAND ${CMAKE_COMMAND}
    -DBINARY_DIR=${PROJECT_BINARY_DIR}
    -DPACKAGES_DIR=${LANXING_WINDOWS_PACKAGES_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/windows
    -DVERSION=${PROJECT_VERSION}
    -DVERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    -DVERSION_MINOR=${PROJECT_VERSION_MINOR}
    -DSOFTWARE_NAME=${LANXING_SOFTWARE_NAME}
    -DVENDOR=${LANXING_VENDOR}
    -DICON=${LANXING_ICO}
    -DMAKENSIS=${MAKENSIS_EXECUTABLE}
    -DSTRIP=${CMAKE_STRIP}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_packages.cmake
  DEPENDS ${windows_programs} lanxing-updater lanxing_windows_icon
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Windows packages (ZIP and installer)"
  VERBATIM)
