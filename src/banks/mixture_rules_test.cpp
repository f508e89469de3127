#include "banks/mixture_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "banks/gle_bank.h"
#include "banks/he_bank.h"
#include "banks/lle_bank.h"
#include "banks/vle_bank.h"

namespace morvex {
namespace {

// One header's counts and what the bank's rules make of them. Elements,
// fit and records are those of a data set of `points` points of phase mask
// `mask` starting at element 1 of its block; they are checked only for a
// data set whose data lines are read (stored or empty).
struct Row {
  int64_t components;
  int64_t points;
  int64_t phases;  // LLE
  int64_t type;    // VLE kindCode, GLE typeCode
  int64_t mask;    // LLE phaseMask of every point
  DataSetFate fate;
  int64_t data_lines;
  int64_t elements;
  bool fits;
  int64_t records;
};

HeaderValues HeaderOf(const Row& row) {
  HeaderValues header;
  header[HeaderField::kComponentCount] = row.components;
  header[HeaderField::kPointCount] = row.points;
  header[HeaderField::kPhaseCount] = row.phases;
  header[HeaderField::kKindCode] = row.type;
  header[HeaderField::kTypeCode] = row.type;
  return header;
}

void ExpectRows(const MixtureBankDescription& bank, const std::vector<Row>& rows) {
  const MixtureRules rules(bank);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(bank.code) + " n=" + std::to_string(row.components) +
                 " np=" + std::to_string(row.points) + " nph=" + std::to_string(row.phases) +
                 " type=" + std::to_string(row.type));
    const HeaderValues header = HeaderOf(row);
    EXPECT_EQ(rules.FateOf(header), row.fate);
    if (row.fate == DataSetFate::kReadOver || row.fate == DataSetFate::kBeyondLimits) continue;
    EXPECT_EQ(MixtureRules::DataLines(header), row.data_lines);
    const int64_t point_elements = row.data_lines * rules.PointElements(header, row.mask);
    EXPECT_EQ(rules.ElementsTaken(point_elements), row.elements);
    EXPECT_EQ(rules.FitsWorkArea(1, point_elements), row.fits);
    if (!row.fits) continue;
    const int64_t next_element = 1 + bank.packed_header_elements + point_elements;
    EXPECT_EQ(rules.RecordsToWrite(header, next_element), row.records);
  }
}

using F = DataSetFate;

TEST(MixtureRulesTest, Vle) {
  ExpectRows(VleBank(), {
                            // n, np, nph, kind, mask: fate, lines, elements, fits, records
                            {2, 3, 0, 1, 0, F::kStored, 3, 30, true, 2},  // the worked example
                            {0, 0, 0, 0, 0, F::kStored, 0, 12, true, 2},  // a blank line
                            {2, -4, 0, 1, 0, F::kStored, 0, 12, true,
                             2},  // no data lines
                                  // The largest data set: 16 elements per point of kindCode 9.
                            {4, 150, 0, 9, 0, F::kStored, 150, 2412, true, 11},
                            {4, 150, 0, 1, 0, F::kStored, 150, 2112, true, 11},
                            {5, 1, 0, 1, 0, F::kBeyondLimits, 0, 0, false, 0},
                            {-1, 1, 0, 1, 0, F::kBeyondLimits, 0, 0, false, 0},
                            {2, 151, 0, 1, 0, F::kBeyondLimits, 0, 0, false, 0},
                        });
}

TEST(MixtureRulesTest, Lle) {
  ExpectRows(LleBank(), {
                            {0, 0, 0, 0, 0, F::kStored, 0, 12, true, 11},  // a blank line
                            // Per point the mask, a zero, pointValue and the present phases.
                            {3, 10, 2, 0, 3, F::kStored, 10, 132, true, 11},
                            {3, 10, 2, 0, 1, F::kStored, 10, 92, true, 11},
                            {5, 150, 3, 0, 7, F::kStored, 150, 4212, false, 0},
                            {5, 100, 3, 0, 7, F::kStored, 100, 2812, true, 11},
                            {5, 101, 3, 0, 7, F::kStored, 101, 2840, false, 0},
                            {2, -1, 1, 0, 1, F::kBeyondLimits, 0, 0, false, 0},
                            {2, 1, -1, 0, 1, F::kBeyondLimits, 0, 0, false, 0},
                            {2, 1, 4, 0, 1, F::kBeyondLimits, 0, 0, false, 0},
                            {6, 1, 1, 0, 1, F::kBeyondLimits, 0, 0, false, 0},
                        });
}

TEST(MixtureRulesTest, HeAndCpe) {
  for (const MixtureBankDescription* bank : {&HeBank(), &CpeBank()}) {
    ExpectRows(*bank, {
                          {0, 0, 0, 0, 0, F::kReadOver, 0, 0, false, 0},    // a blank line
                          {0, 200, 0, 0, 0, F::kReadOver, 0, 0, false, 0},  // whatever its limits
                          {1, 0, 0, 0, 0, F::kStored, 0, 16, true, 11},
                          {2, -3, 0, 0, 0, F::kStored, 0, 16, true, 11},
                          {5, 150, 0, 0, 0, F::kStored, 150, 1516, true, 11},
                          {6, 1, 0, 0, 0, F::kBeyondLimits, 0, 0, false, 0},
                          {3, 151, 0, 0, 0, F::kBeyondLimits, 0, 0, false, 0},
                      });
  }
}

TEST(MixtureRulesTest, Gle) {
  ExpectRows(GleBank(), {
                            {0, 0, 0, 0, 0, F::kReadOver, 0, 0, false, 0},  // a blank line
                            {2, -1, 0, 0, 0, F::kReadOver, 0, 0, false, 0},
                            {9, 0, 0, 0, 0, F::kReadOver, 0, 0, false, 0},  // whatever its limits
                            // Data sets of one component or none are read and not stored.
                            {1, 3, 0, 2, 0, F::kEmpty, 3, 28, true, 1},
                            {0, 3, 0, 2, 0, F::kEmpty, 3, 28, true, 1},
                            {3, 2, 0, 1, 0, F::kStored, 2, 34, true, 1},
                            // Records up to the one of the next free element.
                            {4, 150, 0, 2, 0, F::kStored, 150, 2122, true, 9},
                            {4, 150, 0, 1, 0, F::kStored, 150, 1222, true, 5},
                            {5, 1, 0, 1, 0, F::kBeyondLimits, 0, 0, false, 0},
                            {2, 151, 0, 1, 0, F::kBeyondLimits, 0, 0, false, 0},
                        });
}

TEST(MixtureRulesTest, ABlankLineIsReadOverWhereNoComponentsOrNoPointsAre) {
  EXPECT_FALSE(MixtureRules(VleBank()).ReadsOverBlankLines());
  EXPECT_FALSE(MixtureRules(LleBank()).ReadsOverBlankLines());
  EXPECT_TRUE(MixtureRules(HeBank()).ReadsOverBlankLines());
  EXPECT_TRUE(MixtureRules(CpeBank()).ReadsOverBlankLines());
  EXPECT_TRUE(MixtureRules(GleBank()).ReadsOverBlankLines());
  EXPECT_EQ(MixtureRules(GleBank()).ReadOverCount(), HeaderField::kPointCount);
  EXPECT_EQ(MixtureRules(HeBank()).ReadOverCount(), HeaderField::kComponentCount);
}

// The build names the first count beyond the limits; a reader of a stored
// LLE bank takes a negative count as none, as every other bank does.
TEST(MixtureRulesTest, TheCountsOutsideTheLimitsInTheOrderTheBuildNamesThem) {
  const MixtureRules lle(LleBank());
  HeaderValues header;
  header[HeaderField::kComponentCount] = 2;
  header[HeaderField::kPointCount] = 200;
  header[HeaderField::kPhaseCount] = -1;
  const CountsOutside from_export = lle.Outside(header);
  ASSERT_FALSE(from_export.empty());
  EXPECT_EQ(lle.OutsideText(from_export.front()),
            "PHASE COUNT -1 IS BELOW 0, THE FEWEST PHASES PER LLE DATA SET");
  std::vector<std::string> texts;
  for (const CountOutside& count : lle.Outside(header, CountsFrom::kBank)) {
    texts.push_back(lle.OutsideText(count));
  }
  EXPECT_EQ(texts, std::vector<std::string>{
                       "POINT COUNT 200 IS ABOVE 150, THE MOST POINTS PER LLE DATA SET"});

  header[HeaderField::kComponentCount] = 7;
  header[HeaderField::kPointCount] = -5;
  header[HeaderField::kPhaseCount] = 1;
  EXPECT_EQ(lle.OutsideText(lle.Outside(header).front()),
            "COMPONENT COUNT 7 IS OUTSIDE 0 TO 5, THE LLE BANK HAS 5 COMPONENT SLOTS");
  EXPECT_EQ(lle.FateOf(header, CountsFrom::kBank), DataSetFate::kBeyondLimits);
  header[HeaderField::kComponentCount] = 2;
  EXPECT_EQ(lle.FateOf(header), DataSetFate::kBeyondLimits);
  EXPECT_EQ(lle.FateOf(header, CountsFrom::kBank), DataSetFate::kStored);
}

}  // namespace
}  // namespace morvex
