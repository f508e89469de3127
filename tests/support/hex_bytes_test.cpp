/*
 * Checks the decoder on small texts: each notation's bytes, nested groups, and refusal of
 * malformed input with the line it names.
 */
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

namespace morvex::testing {
namespace {

TEST(HexBytesTest, DecodesEveryNotation) {
  std::string bytes, error;
  ASSERT_TRUE(
      DecodeHexBytes("# record 1\n0aFF 0102 00*3 \"A \\\"b\" @11 i16:-2 i64:31\n"
                     "f32:0.5 f64:1 i8:7",
                     &bytes, &error))
      << error;
  // The length is given because the expected bytes contain zeros, at which a plain literal would
  // end: 11 bytes up to the check, then 2, 8, 4, 8 and 1.
  EXPECT_EQ(bytes, std::string("\x0a\xff\x01\x02\0\0\0A \"b\xfe\xff\x1f\0\0\0\0\0\0\0"
                               "\0\0\0\x3f\0\0\0\0\0\0\xf0\x3f\x07",
                               34));
}

TEST(HexBytesTest, RepeatsGroups) {
  std::string bytes, error;
  // The outer group is 01 02 02, so two of them satisfy @6.
  ASSERT_TRUE(DecodeHexBytes("{ 01 { 02 }*2 }*2 @6 {03}", &bytes, &error)) << error;
  EXPECT_EQ(bytes, "\x01\x02\x02\x01\x02\x02\x03");
  EXPECT_FALSE(DecodeHexBytes("{ 01", &bytes, &error));
  EXPECT_FALSE(DecodeHexBytes("01 }", &bytes, &error));
}

TEST(HexBytesTest, ReportsMistakesWithTheirLine) {
  std::string bytes, error;
  EXPECT_FALSE(DecodeHexBytes("00\n00 @3", &bytes, &error));
  EXPECT_EQ(error, "line 2: offset check @3 but 2 bytes come before it");
  EXPECT_FALSE(DecodeHexBytes("0", &bytes, &error));
  EXPECT_FALSE(DecodeHexBytes("u8:1", &bytes, &error));
}

}  // namespace
}  // namespace morvex::testing
