# Writes a C++ source that holds a file's bytes, for a program that carries
# another program inside itself.
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DFUNCTION=name [-DSTRIP=strip] -P EmbedFile.cmake
# The source defines `std::string_view lanxing::FUNCTION()`. With STRIP, a
# copy without debug information is embedded.
set(embedded "${INPUT}")
if(STRIP)
  set(embedded "${OUTPUT}.stripped")
  execute_process(COMMAND "${STRIP}" --strip-debug -o "${embedded}" "${INPUT}" RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "cannot strip ${INPUT}")
  endif()
endif()
file(READ "${embedded}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line.
set(line_pattern "")
foreach(i RANGE 1 32)
  string(APPEND line_pattern "[0-9a-f]")
endforeach()
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}: do not edit.\n"
  "#include <string_view>\n\n"
  "namespace lanxing {\n\n"
  "namespace {\n"
  "const unsigned char kBytes[${size} + 1] = {\n${bytes}0};\n"
  "} // namespace\n\n"
  "std::string_view ${FUNCTION}()\n{\n"
  "    return std::string_view(reinterpret_cast<const char*>(kBytes), ${size});\n}\n\n"
  "} // namespace lanxing\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
