#include "inspect/units.h"

#include <gtest/gtest.h>

#include <string>

namespace morvex::inspect {
namespace {

const Unit& U(std::string_view name) {
  const Unit* unit = FindUnit(name);
  EXPECT_NE(unit, nullptr) << name;
  return unit != nullptr ? *unit : SiUnit(Dimension::kDimensionless);
}

// Each value's SI figure worked out by hand from the defined factors. The
// decimal factors give the real nearest the exact decimal, where plain
// double arithmetic is off in the last place (78.15 + 273.15 is
// 351.29999999999995, 1.005 * 1000 is 1004.9999999999999).
TEST(UnitsTest, ConvertsToSiByTheDefinedFactors) {
  struct Case {
    std::string_view unit;
    double value;
    double si;
  };
  const Case kCases[] = {
      {"°C", 78.15, 351.3},
      {"degC", -273.15, 0},
      {"K", 351.3, 351.3},
      {"mmHg", 760, 101325},
      {"kPa", 101.325, 101325},
      {"bar", 1.01325, 101325},
      {"atm", 1, 101325},
      {"MPa", 0.101325, 101325},
      {"kJ/mol", 1.005, 1005},
      {"kJ/mol", 40.65, 40650},
      {"J/mol", 799.5, 799.5},
      {"J/(mol K)", 136, 136},
      {"g/mol", 18.015, 0.018015},
      {"kg/mol", 0.018015, 0.018015},
      {"m3/kmol", 0.0559, 0.0000559},
      {"cm3/mol", 18.07, 0.00001807},
      {"g/cm3", 0.9970, 997},
      {"1", 0.8943, 0.8943},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ToSi(U(c.unit), c.value), c.si) << c.value << ' ' << c.unit;
  }
  // 1 D = 1e-21/c C·m (c = 299792458 m/s).
  EXPECT_DOUBLE_EQ(ToSi(U("D"), 1.85), 1.85e-21 / 299792458.0);
  EXPECT_DOUBLE_EQ(ToSi(U("mmHg"), 1.0), 101325.0 / 760.0);
}

// The packed store keeps single reals: 78.15 there is 78.1500015..., and
// its shortest decimal as a single, 78.15, is what is converted.
TEST(UnitsTest, ConvertsASingleByItsShortestDecimal) {
  EXPECT_EQ(ToSi(U("°C"), 78.15f), 351.3);
  EXPECT_EQ(ToSi(U("bar"), 220.64f), 22064000.0);
  EXPECT_EQ(ToSi(U("K"), 78.15f), static_cast<double>(78.15f));
  EXPECT_DOUBLE_EQ(ToSi(U("mmHg"), 760.0f), 101325.0);
}

TEST(UnitsTest, ConvertsBackFromSi) {
  EXPECT_DOUBLE_EQ(FromSi(U("°C"), 351.3), 78.15);
  EXPECT_DOUBLE_EQ(FromSi(U("mmHg"), 101325), 760);
  EXPECT_DOUBLE_EQ(FromSi(U("kJ/mol"), 40650), 40.65);
}

TEST(UnitsTest, FindsUnitsByNameOrAsciiFormAndKnowsNoOthers) {
  EXPECT_EQ(FindUnit("degC"), FindUnit("°C"));
  EXPECT_EQ(FindUnit("J/(mol K)"), FindUnit("J/(mol·K)"));
  EXPECT_EQ(FindUnit("kpa"), nullptr);
  EXPECT_EQ(FindUnit(""), nullptr);
  EXPECT_EQ(SiUnit(Dimension::kPressure).name, "Pa");
  EXPECT_EQ(SiUnit(Dimension::kMolarHeatCapacity).name, "J/(mol·K)");
  for (const Unit& unit : KnownUnits()) {
    EXPECT_EQ(SiUnit(unit.dimension).dimension, unit.dimension) << unit.name;
  }
}

TEST(UnitsTest, LabelsAQuantityWithItsUnit) {
  EXPECT_EQ(QuantityLabel("T", FindUnit("°C"), false), "T / °C");
  EXPECT_EQ(QuantityLabel("T", FindUnit("°C"), true), "T / degC");
  EXPECT_EQ(QuantityLabel("Cp", FindUnit("J/(mol·K)"), true), "Cp / J/(mol K)");
  EXPECT_EQ(QuantityLabel("x1", FindUnit("1"), false), "x1");
  EXPECT_EQ(QuantityLabel("reference entry", nullptr, false), "reference entry");
}

}  // namespace
}  // namespace morvex::inspect
