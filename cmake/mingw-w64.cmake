# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (the
# variant with POSIX threads, which std::thread needs):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DLANXING_CORE_ONLY=ON ...
# or, for the whole program, `cmake --preset windows` (see WindowsCross.cmake).
# Packages built for the target are found through their <Package>_DIR or
# under the find root; nothing is taken from the build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The parts without Qt: the GCC, C++ and thread run times linked in, so
# that a program runs without DLLs beside it. The whole program shares the
# run-time DLLs with Qt's, which are deployed beside it.
if(LANXING_CORE_ONLY)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Programs built here run under Wine: CTest and gtest_discover_tests start
# them through it.
find_program(LANXING_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(LANXING_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LANXING_WINE64})
endif()
