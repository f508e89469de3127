#include "inspect/exact_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace morvex::inspect {
namespace {

FieldFormat F(int width, int decimals) { return {FieldKind::kReal, width, decimals}; }

struct Case {
  double value;
  bool single;
  FieldFormat format;
  const char* text;  // nullptr: cannot be written
};

TEST(ExactRealText, WritesTheFewestDigitsThatReadBackTheSame) {
  const Case cases[] = {
      // A point always: a field without one has implied decimals.
      {5.0, true, F(10, 4), "5."},
      {0.0, true, F(10, 4), "0."},
      {0.0123f, true, F(10, 4), "0.0123"},
      // The single's own digits, not the double it widens to.
      {0.1f, true, F(10, 0), "0.1"},
      {101.325, false, F(10, 2), "101.325"},
      {-2.5, false, F(10, 4), "-2.5"},
      // An exponent where the fixed digits do not fit.
      {1.25e-7f, true, F(10, 4), "1.25e-7"},
      {3.0e20f, true, F(10, 4), "3.e20"},
      // The 0 before the point goes where the field has no room for it.
      {0.12345679f, true, F(9, 6), ".12345679"},
      // Ten digits in an F10.2 field, written without a point.
      {12345678.91, false, F(10, 2), "1234567891"},
      // A double whose digits do not fit ten columns in any form.
      {0.1 + 0.2, false, F(10, 2), nullptr},
      {1.0 / 3.0, false, F(12, 5), nullptr},
      {std::numeric_limits<double>::infinity(), false, F(10, 2), "inf"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> text = ExactRealText(c.value, c.single, c.format);
    if (c.text == nullptr) {
      EXPECT_FALSE(text) << c.value << " gave " << *text;
    } else {
      EXPECT_EQ(text.value_or("(none)"), c.text) << c.value;
    }
  }
}

// Whatever a build read from a field and stored as a single can be written
// back into that field: a sweep of fields as the codec writes them, read as
// the build reads them, written again and read back to the same bits.
TEST(ExactRealText, EveryStoredSingleOfASweepIsWrittenBack) {
  for (FieldFormat format : {F(10, 4), F(12, 5), F(10, 3), F(10, 6)}) {
    for (double magnitude = 1e-6; magnitude < 1e5; magnitude *= 3.7) {
      for (int step = 0; step < 40; ++step) {
        for (double sign : {1.0, -1.0}) {
          const std::string written =
              FormatReal(sign * magnitude * (1 + step / 37.0), format.width, format.decimals);
          if (written.find('*') != std::string::npos) continue;
          const auto stored = static_cast<float>(ReadRealField(written, format.decimals).value);
          const std::optional<std::string> text = ExactRealText(stored, true, format);
          ASSERT_TRUE(text) << written;
          const std::string field(static_cast<size_t>(format.width) - text->size(), ' ');
          const FieldValue<double> read = ReadRealField(field + *text, format.decimals);
          ASSERT_TRUE(read.ok) << *text;
          EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(read.value)),
                    std::bit_cast<uint32_t>(stored))
              << written << " -> " << *text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvex::inspect
