#include "inspect/field_headings.h"

#include <gtest/gtest.h>

#include <string>

namespace morvex::inspect {
namespace {

using K = ProfileKind;

// A column over data sets of kind codes 1 and 9: only what both give the
// field is said; the rest keeps its field name and is neither converted.
TEST(FieldHeadingsTest, AColumnOverSeveralKindCodesSaysOnlyWhatTheyShare) {
  const Profile& profile = DefaultProfile();
  const FieldHeadings one(&profile, K::kVle, UnitChoice::kSi, {1});
  EXPECT_EQ(one.Heading("headerValue"), "P / Pa");
  EXPECT_EQ(one.Heading("pointValue1"), "T / K");
  EXPECT_EQ(one.Value("pointValue1", 78.15f), 351.3);
  EXPECT_EQ(one.Heading("x1", "ETHANOL"), "x1 (ETHANOL)");

  const FieldHeadings mixed(&profile, K::kVle, UnitChoice::kSi, {1, 9});
  EXPECT_EQ(mixed.Heading("headerValue"), "headerValue");
  EXPECT_FALSE(mixed.Converts("headerValue"));
  EXPECT_EQ(mixed.Value("headerValue", 101.325), 101.325);
  EXPECT_EQ(mixed.Heading("x1"), "x1");  // the kind's own meaning, for every kind code
  EXPECT_EQ(mixed.Quantity("shortValue1"), "no meaning given");
  const Json described = mixed.Describe("headerValue");
  EXPECT_EQ(described["meaning"], "by kind code");
  EXPECT_EQ(described["kindCodes"]["1"]["unit"], "Pa");
  EXPECT_EQ(described["kindCodes"]["9"]["meaning"], "no meaning given");

  const FieldHeadings names;
  EXPECT_TRUE(names.field_names());
  EXPECT_EQ(names.Heading("pointValue1"), "pointValue1");
  EXPECT_TRUE(names.Describe("pointValue1").is_null());
}

TEST(FieldHeadingsTest, UnitsAreAsStoredOrSi) {
  EXPECT_EQ(ParseUnitChoice("as-stored"), UnitChoice::kAsStored);
  EXPECT_EQ(ParseUnitChoice("si"), UnitChoice::kSi);
  EXPECT_THROW(ParseUnitChoice("SI"), UsageError);
}

}  // namespace
}  // namespace morvex::inspect
