# Makes the Windows packages from the "windows" install component:
#   lanxing-VERSION-windows-x86_64.zip  one folder that runs where it is unpacked
#   lanxing-VERSION-setup.exe           the per-user NSIS installer
# in PACKAGES_DIR. Run by the windows_packages target (packaging/windows.cmake),
# which passes BINARY_DIR, PACKAGES_DIR, SOURCE_DIR, VERSION, VERSION_MAJOR, VERSION_MINOR,
# SOFTWARE_NAME, VENDOR, ICON, MAKENSIS and STRIP.
set(packages ${PACKAGES_DIR})
set(folder_name lanxing-${VERSION}-windows-x86_64)
set(work ${packages}/work)
set(stage ${work}/${folder_name})
file(REMOVE_RECURSE ${work})
file(REMOVE ${packages}/${folder_name}.zip ${packages}/lanxing-${VERSION}-setup.exe)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --component windows --prefix ${stage}
  COMMAND_ERROR_IS_FATAL ANY)

# Smaller files: no symbol tables in the programs or the DLLs.
file(GLOB_RECURSE binaries ${stage}/*.exe ${stage}/*.dll)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${STRIP} --strip-unneeded ${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${packages}/${folder_name}.zip --format=zip ${folder_name}
  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${packages}/${folder_name}.zip")

if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis not found (Debian package nsis): no installer")
endif()
# The installer's two file lists: what it puts in place, and what its
# uninstaller removes (the same files, then their folders when empty).
file(GLOB_RECURSE files RELATIVE ${stage} ${stage}/*)
list(SORT files)
set(install_list "")
set(uninstall_list "")
set(folders "")
set(size 0)
set(current_folder "-")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${file}")
  string(REPLACE "/" "\\" windows_folder "${folder}")
  if(NOT folder STREQUAL current_folder)
    if(folder STREQUAL "")
      string(APPEND install_list "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install_list "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders "${windows_folder}")
    endif()
    set(current_folder "${folder}")
  endif()
  string(APPEND install_list "File \"${stage}/${file}\"\n")
  string(APPEND uninstall_list "Delete \"$INSTDIR\\${windows_file}\"\n")
  file(SIZE ${stage}/${file} file_size)
  math(EXPR size "${size} + ${file_size}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(APPEND uninstall_list "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE ${work}/install_files.nsh "${install_list}")
file(WRITE ${work}/uninstall_files.nsh "${uninstall_list}")

math(EXPR SIZE_KB "(${size} + 1023) / 1024")
set(SETUP_FILE ${packages}/lanxing-${VERSION}-setup.exe)
configure_file(${SOURCE_DIR}/installer.nsi.in ${work}/installer.nsi @ONLY)
execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 installer.nsi
  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${SETUP_FILE}")
