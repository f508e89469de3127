// The notation in which the scenarios write the bytes they expect of a binary
// file, so that each byte can be derived by hand from the record layouts:
//
//   # a comment to the end of the line
//   0A FF 0100            bytes in hex, two digits each (groups allowed)
//   00*1536               a byte repeated 1536 times
//   "ABC  "               the characters as they stand (\" and \\ escaped)
//   i16:-3 i32:7 i64:31   little-endian two's complement integers
//   f32:0.5 f64:3.15      IEEE reals, the nearest to the decimal given
//   { f32:0.5 00 }*3      the bytes of a group repeated (groups may nest)
//   @2048                 a check: exactly 2048 bytes come before this point
#ifndef MORVEX_TESTS_SUPPORT_HEX_BYTES_H_
#define MORVEX_TESTS_SUPPORT_HEX_BYTES_H_

#include <string>
#include <string_view>

namespace morvex::testing {

// Returns the bytes; on a malformed text returns false and says why.
bool DecodeHexBytes(std::string_view text, std::string* bytes, std::string* error);

// A readable dump of `bytes` for failure messages: offset, hex and text.
std::string DumpBytes(std::string_view bytes, size_t from, size_t count);

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_HEX_BYTES_H_
