# Shared compiler settings, carried by one interface target that every
# library and program links instead of global flags.
add_library(lanxing_build_settings INTERFACE)
add_library(lanxing::build_settings ALIAS lanxing_build_settings)

target_compile_features(lanxing_build_settings INTERFACE cxx_std_17)
set(CMAKE_CXX_EXTENSIONS OFF)

if(MSVC)
  # Sources are UTF-8 (Chinese literals and identifiers).
  target_compile_options(lanxing_build_settings INTERFACE /W4 /utf-8 /permissive-)
  target_compile_definitions(lanxing_build_settings INTERFACE NOMINMAX UNICODE _UNICODE)
else()
  target_compile_options(lanxing_build_settings INTERFACE
    -Wall -Wextra -pedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
endif()

# CI builds with warnings as errors; a developer's build only shows them.
option(LANXING_WERROR "Treat compiler warnings as errors" OFF)
if(LANXING_WERROR)
  if(MSVC)
    target_compile_options(lanxing_build_settings INTERFACE /WX)
  else()
    target_compile_options(lanxing_build_settings INTERFACE -Werror)
  endif()
endif()

# Qt safety defaults for the targets that use Qt.
target_compile_definitions(lanxing_build_settings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
