# Writes a C++ source that holds the bytes of a text file, so that the
# program carries the file as it is in the repository (the built-in profile
# of quantities and units). Run at build time (cmake -P) when the file changes.
#   INPUT     the file to embed
#   OUTPUT    the source file to write
#   FUNCTION  the name of the function that returns the bytes as a std::string_view
#   HEADER    the header that declares it, included first
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Written by cmake/embed_text.cmake from ${INPUT}; do not edit.
#include \"${HEADER}\"

namespace morvex::inspect {
namespace {

constexpr unsigned char kBytes[${size}] = {
    ${bytes}
};

}  // namespace

std::string_view ${FUNCTION}() {
  return std::string_view(reinterpret_cast<const char*>(kBytes), sizeof(kBytes));
}

}  // namespace morvex::inspect
")
