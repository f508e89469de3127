/*
 * Checks the parser on single lines, comparing the count, the code and the list slots with what is
 * expected. A table covers the forms of an answer; separate tests cover the two limits, the
 * largest number and the number of slots.
 */
#include "dialogue/selection_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvex {
namespace {

struct SelectionCase {
  std::string line;
  int64_t count;
  std::vector<int64_t> list;  // first entries; the rest must be 0
  int64_t code;
};

TEST(SelectionParserTest, ReadsEveryKindOfAnswer) {
  // A token is counted at the separator before it: `3 Q 5` gives count 2 with entry 0 for `Q`, and
  // the 5 is never reached. In the last case the 4 is character 80 and the 5 is cut off.
  const SelectionCase cases[] = {
      {"", 0, {}, 0},
      {"   ,, // ,", 0, {}, 0},
      {"3", 1, {3}, 0},
      {"3 5", 2, {3, 5}, 0},
      {",,3,,,5//", 2, {3, 5}, 0},
      {"03", 1, {3}, 0},
      {"12", 1, {12}, 0},
      {"3 Q 5", 2, {3, 0}, 0},
      {"3Q", 1, {3}, 0},
      {"ALL", 1, {0}, 1},
      {"all", 1, {0}, 1},
      {"ALLES", 1, {0}, 1},
      {"3 ALL", 2, {3, 0}, 1},
      {"3ALL", 1, {3}, 1},
      {"AL", 1, {0}, -1},
      {"A LL", 1, {0}, -1},
      {"X", 1, {0}, 2},
      {"3 x", 2, {3, 0}, 2},
      // A sign ends the walk like any letter other than A or X.
      {"+3", 1, {0}, 0},
      {"3 -5 7", 2, {3, 0}, 0},
      // Only the first 80 characters count.
      {std::string(79, ' ') + "45", 1, {4}, 0},
  };
  LocalHostSupport host;
  for (const SelectionCase& c : cases) {
    Selection got = ParseSelectionLine(c.line, host);
    EXPECT_EQ(got.count, c.count) << '"' << c.line << '"';
    EXPECT_EQ(got.code, c.code) << '"' << c.line << '"';
    for (size_t i = 0; i < got.list.size(); ++i) {
      // Slots beyond the listed ones must still be 0, which would show a number stored in the
      // wrong place.
      int64_t want = i < c.list.size() ? c.list[i] : 0;
      EXPECT_EQ(got.list[i], want) << '"' << c.line << "\" entry " << i + 1;
    }
  }
}

TEST(SelectionParserTest, ManyDigitsSaturateInsteadOfWrapping) {
  LocalHostSupport host;
  // 2^64 + 3 would wrap to 3 in 64-bit arithmetic.
  Selection got = ParseSelectionLine("18446744073709551619", host);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.list[0], INT64_MAX);
}

TEST(SelectionParserTest, TwentyTokensFitAndTheTwentyFirstIsRefused) {
  LocalHostSupport host;
  std::string twenty;
  // The last blank is stripped as a trailing separator and adds no token; below, it separates the
  // added `2`.
  for (int i = 0; i < 20; ++i) twenty += "1 ";
  Selection fits = ParseSelectionLine(twenty, host);
  EXPECT_EQ(fits.code, 0);
  EXPECT_EQ(fits.count, 20);
  EXPECT_EQ(fits.list[19], 1);

  // This line has 41 characters, well within the 80 that count, so it is the slot limit that
  // refuses it.
  Selection refused = ParseSelectionLine(twenty + "2", host);
  EXPECT_EQ(refused.code, -1);
}

}  // namespace
}  // namespace morvex
