/*
 * Tests the VLE consistency checks on series whose right verdict is known beforehand. Bubble
 * computes series from a Margules liquid and Antoine vapour pressures, and small functions then
 * plant one fault in a copy. AssessVleSeries or CrossBankActTest judges the series, and ByTest
 * files the results by test name so that each case can look up the verdicts it cares about. The
 * numerical tools are tested directly on problems with exact answers. The last test writes series
 * and statistics to a JSON file when an environment variable names one, and is skipped otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspect/assessment.h"
#include "inspect/vle_consistency_numerics.h"

namespace morvex::inspect {
namespace {

// Antoine constants of the demo's directory: log10(p/mmHg) = A - B/(C + t/°C).
struct Antoine {
  double a, b, c;
};
constexpr Antoine kEthanol{8.20417, 1642.89, 230.3};
constexpr Antoine kWater{8.07131, 1730.63, 233.426};
constexpr Antoine kBenzene{6.90565, 1211.033, 220.79};
constexpr Antoine kToluene{6.95464, 1344.8, 219.482};

// The constants take °C and give mmHg, so the temperature is converted on the way in and the
// pressure by 101325/760 on the way out. Water at 373.15 K: 8.07131 - 1730.63/333.426 is about
// 2.881, hence about 760 mmHg or 101.3 kPa.
double Pascal(const Antoine& constants, double kelvin) {
  const double celsius = kelvin - 273.15;
  return std::pow(10.0, constants.a - constants.b / (constants.c + celsius)) * 101325.0 / 760.0;
}

// The lambda holds its own copy of the constants, so the function stored in a series stays valid
// after this call returns.
std::function<std::optional<double>(double)> VapourPressure(Antoine constants) {
  return [constants](double kelvin) -> std::optional<double> {
    // At c + t = 0 the quotient has a pole, and below it the formula gives huge pressures without
    // meaning. For water the pole is at 273.15 - 233.426 = 39.724 K.
    if (constants.c + kelvin - 273.15 <= 0) return std::nullopt;
    return Pascal(constants, kelvin);
  };
}

// A two-parameter Margules liquid: ln γ1 = x2² (A12 + 2 (A21 - A12) x1).
struct Margules {
  // The parameters are the logarithms of the infinite-dilution activity coefficients: at x1 = 0
  // Gamma1 is exp(a12), and at x1 = 1 Gamma2 is exp(a21). The comparison with the ACT bank relies
  // on this.
  double a12, a21;
  double Gamma1(double x1) const {
    const double x2 = 1 - x1;
    return std::exp(x2 * x2 * (a12 + 2 * (a21 - a12) * x1));
  }
  // Mirrors Gamma1 with the components and the parameters exchanged. The two must stay a pair
  // derived from one excess Gibbs energy, or the generated series would no longer be
  // thermodynamically consistent.
  double Gamma2(double x1) const {
    const double x2 = 1 - x1;
    return std::exp(x1 * x1 * (a21 + 2 * (a12 - a21) * x2));
  }
};
constexpr Margules kEthanolWater{1.6022, 0.7947};

// Ten compositions strictly between 0 and 1, in rising order. Other tests depend on the count and
// the order: one expects "over 10 points" in a text, another cuts the series to its first rows.
const std::vector<double> kInterior{0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};

double Round(double value, double step) { return std::round(value / step) * step; }

// Exact bubble points of the Margules liquid, stored as an export keeps them
// (y1 to 4 decimals, T to 0.01 K, P to 1 Pa); with the pure ends or without.
VleSeries Bubble(VleSeries::Kind kind, double constant, Antoine first, Antoine second,
                 Margules liquid, bool with_ends) {
  VleSeries series;
  series.kind = kind;
  series.constant = constant;
  series.vapour_pressure1 = VapourPressure(first);
  series.vapour_pressure2 = VapourPressure(second);
  std::vector<double> compositions = kInterior;
  // The pure ends go in at the front and the back, so that x1 stays in rising order and index 0 is
  // pure component 2.
  if (with_ends) {
    compositions.insert(compositions.begin(), 0.0);
    compositions.push_back(1.0);
  }
  for (double x1 : compositions) {
    // Total pressure over the liquid at a trial temperature: each component adds its mole fraction
    // times activity coefficient times vapour pressure, with the vapour taken as ideal.
    const auto pressure = [&](double kelvin) {
      return x1 * liquid.Gamma1(x1) * Pascal(first, kelvin) +
             (1 - x1) * liquid.Gamma2(x1) * Pascal(second, kelvin);
    };
    double kelvin = constant, pa = 0;
    if (kind == VleSeries::Kind::kIsobaric) {
      // The pressure rises with temperature, so bisection finds the bubble point, provided it lies
      // between 250 and 500 K. A hundred halvings shrink the 250 K bracket below the resolution of
      // a double.
      double low = 250, high = 500;
      for (int i = 0; i < 100; ++i) {
        kelvin = (low + high) / 2;
        (pressure(kelvin) < constant ? low : high) = kelvin;
      }
      pa = constant;
    } else {
      pa = pressure(kelvin);
    }
    series.x1.push_back(x1);
    // The vapour fraction is component 1's share of the total pressure. It uses the unrounded
    // temperature and pressure, so each stored column carries only its own rounding error. The
    // pure ends come out as 0 and 1.
    series.y1.push_back(Round(x1 * liquid.Gamma1(x1) * Pascal(first, kelvin) / pa, 1e-4));
    // The value column holds whatever the kind leaves free: temperature in K for an isobaric
    // series, pressure in Pa for an isothermal one.
    series.value.push_back(kind == VleSeries::Kind::kIsobaric ? Round(kelvin, 0.01)
                                                              : Round(pa, 1.0));
  }
  return series;
}

VleSeries EthanolWaterIsobaric(bool with_ends = true) {
  return Bubble(VleSeries::Kind::kIsobaric, 101325, kEthanol, kWater, kEthanolWater, with_ends);
}
VleSeries EthanolWaterIsothermal(bool with_ends = true) {
  return Bubble(VleSeries::Kind::kIsothermal, 343.15, kEthanol, kWater, kEthanolWater, with_ends);
}

// The demo's benzene + toluene series at 101.325 kPa, in SI.
VleSeries DemoBenzeneToluene() {
  // The kind is left at its default, which has to be isobaric here: the constant is a pressure and
  // the values are temperatures. Unlike the series from Bubble, this one runs from x1 = 1 down to
  // 0.
  VleSeries series;
  series.constant = 101325;
  series.x1 = {1.0, 0.78, 0.581, 0.411, 0.258, 0.13, 0.0};
  series.y1 = {1.0, 0.9, 0.777, 0.632, 0.456, 0.261, 0.0};
  for (double celsius : {80.10, 85.00, 90.00, 95.00, 100.00, 105.00, 110.60}) {
    series.value.push_back(celsius + 273.15);
  }
  series.vapour_pressure1 = VapourPressure(kBenzene);
  series.vapour_pressure2 = VapourPressure(kToluene);
  return series;
}

// The faults planted one at a time in a consistent series.
VleSeries RichSideVapourShifted(VleSeries series) {
  for (size_t i = 0; i < series.x1.size(); ++i) {
    // Both bounds are strict, so 0.5 and the pure end keep their y1. In a series from Bubble the
    // points at 0.6, 0.7, 0.8 and 0.9 move.
    if (series.x1[i] > 0.5 && series.x1[i] < 1) series.y1[i] += 0.03;
  }
  return series;
}
VleSeries LiquidAndVapourSwapped(VleSeries series) {
  std::swap(series.x1, series.y1);
  return series;
}
VleSeries ComponentsSwapped(VleSeries series) {
  // Only the vapour-pressure functions change places while the compositions stay, so each pure end
  // is compared with the other component's boiling point or vapour pressure.
  std::swap(series.vapour_pressure1, series.vapour_pressure2);
  return series;
}
VleSeries KelvinFiledAsCelsius(VleSeries series) {
  // Meant for isobaric series, whose values are temperatures. Pure ethanol's 351.47 K becomes
  // 624.62 K, as if the kelvin figure had been read as °C and converted again.
  for (double& kelvin : series.value) kelvin += 273.15;
  return series;
}

// Of two results with the same name the later one wins. Callers look up with operator[], which
// adds a default result for an unknown name instead of failing, so a misspelt name shows up only
// through the checks on that result.
std::map<std::string, TestResult> ByTest(const std::vector<TestResult>& results) {
  std::map<std::string, TestResult> by_test;
  for (const TestResult& result : results) by_test[result.test] = result;
  return by_test;
}

// Lists the full set of results for failure messages, since a wrong verdict is easier to
// understand beside those of the other tests.
std::string Describe(const std::vector<TestResult>& results) {
  std::string text;
  for (const TestResult& r : results) {
    text += r.test + ": " +
            (r.verdict == Verdict::kPass   ? "pass"
             : r.verdict == Verdict::kFail ? "fail"
                                           : "not applicable") +
            " [" + r.statistic_text + "] " + r.reason + "\n";
  }
  return text;
}

// These strings must match TestResult::test character for character, because they are the keys
// looked up in ByTest's map.
constexpr const char* kEnds = "pure-component end points";
constexpr const char* kArea = "Redlich-Kister area test";
constexpr const char* kHerington = "Herington test";
constexpr const char* kPoint = "point test (Fredenslund)";
constexpr const char* kInfinite = "infinite-dilution test";

TEST(VleConsistencyTest, ConsistentSeriesPassEveryTestThatApplies) {
  struct Case {
    const char* name;
    VleSeries series;
    bool isothermal;
  };
  const Case kCases[] = {
      {"isobaric, ends measured", EthanolWaterIsobaric(true), false},
      {"isobaric, ends extrapolated", EthanolWaterIsobaric(false), false},
      {"isothermal, ends measured", EthanolWaterIsothermal(true), true},
      {"isothermal, ends extrapolated", EthanolWaterIsothermal(false), true},
  };
  for (const Case& c : kCases) {
    const std::vector<TestResult> results = AssessVleSeries(c.series);
    // A test that does not apply must still report a result, hence five for either kind of series.
    // The assertion stops here before lookups could add default entries for missing names.
    ASSERT_EQ(results.size(), 5u);
    auto by_test = ByTest(results);
    for (const char* test : {kEnds, kArea, kPoint}) {
      EXPECT_EQ(by_test[test].verdict, Verdict::kPass) << c.name << "\n" << Describe(results);
    }
    // Herington's test belongs to isobaric series and the infinite-dilution test to isothermal
    // ones, so one of the two must pass and the other must say which kind it needs.
    EXPECT_EQ(by_test[c.isothermal ? kInfinite : kHerington].verdict, Verdict::kPass)
        << c.name << "\n"
        << Describe(results);
    const TestResult& other = by_test[c.isothermal ? kHerington : kInfinite];
    EXPECT_EQ(other.verdict, Verdict::kNotApplicable) << c.name;
    EXPECT_NE(other.reason.find(c.isothermal ? "isobaric series only" : "isothermal series only"),
              std::string::npos)
        << other.reason;
    // The expected wording is taken from the case's name, so renaming a case can change what is
    // checked. "(extrapolated" is left without its closing bracket because more text may follow
    // it.
    const bool measured = std::string(c.name).find("measured") != std::string::npos;
    EXPECT_NE(by_test[kEnds].statistic_text.find(measured ? "(measured)" : "(extrapolated"),
              std::string::npos)
        << by_test[kEnds].statistic_text;
    // Criterion and source are required whatever the verdict. A pass must also carry a statistic
    // and leave the reason empty, as reasons are kept for the other verdicts.
    for (const TestResult& result : results) {
      EXPECT_FALSE(result.criterion.empty()) << result.test;
      EXPECT_FALSE(result.source.empty()) << result.test;
      if (result.verdict == Verdict::kPass) {
        EXPECT_TRUE(result.statistic.has_value()) << result.test;
        EXPECT_TRUE(result.reason.empty()) << result.test;
      }
    }
  }
}

TEST(VleConsistencyTest, EachPlantedFaultFailsItsTest) {
  struct Case {
    const char* fault;
    VleSeries series;
    // The tests that must fail; the verdicts of the others are not checked, because one fault may
    // upset several tests.
    std::vector<const char*> failing;
  };
  const Case kCases[] = {
      {"y1 + 0.03 where x1 > 0.5", RichSideVapourShifted(EthanolWaterIsobaric()), {kArea, kPoint}},
      {"y1 + 0.03 where x1 > 0.5, isothermal",
       RichSideVapourShifted(EthanolWaterIsothermal()),
       {kArea, kPoint}},
      {"x and y swapped", LiquidAndVapourSwapped(EthanolWaterIsobaric()), {kArea, kPoint}},
      {"x and y swapped, no ends",
       LiquidAndVapourSwapped(EthanolWaterIsobaric(false)),
       {kArea, kPoint}},
      {"components swapped", ComponentsSwapped(EthanolWaterIsobaric()), {kEnds}},
      {"components swapped, no ends", ComponentsSwapped(EthanolWaterIsobaric(false)), {kEnds}},
      {"components swapped, isothermal", ComponentsSwapped(EthanolWaterIsothermal(false)), {kEnds}},
      {"K filed as °C", KelvinFiledAsCelsius(EthanolWaterIsobaric()), {kEnds}},
      {"K filed as °C, no ends", KelvinFiledAsCelsius(EthanolWaterIsobaric(false)), {kEnds}},
      {"K filed as °C, demo", KelvinFiledAsCelsius(DemoBenzeneToluene()), {kEnds}},
  };
  for (const Case& c : kCases) {
    const std::vector<TestResult> results = AssessVleSeries(c.series);
    auto by_test = ByTest(results);
    for (const char* test : c.failing) {
      const TestResult& result = by_test[test];
      EXPECT_EQ(result.verdict, Verdict::kFail) << c.fault << ": " << test << "\n"
                                                << Describe(results);
      // A failure has to explain itself and show the number it rests on, unlike a pass, which
      // gives the number alone.
      EXPECT_FALSE(result.reason.empty()) << c.fault << ": " << test;
      EXPECT_TRUE(result.statistic.has_value()) << c.fault << ": " << test;
    }
  }
}

TEST(VleConsistencyTest, DemoNearIdealSeriesRaisesNoFailure) {
  const std::vector<TestResult> results = AssessVleSeries(DemoBenzeneToluene());
  auto by_test = ByTest(results);
  // No test may report a failure on this nearly ideal pair. The area tests are expected to decline
  // instead, since with activity coefficients close to 1 their statistic would mostly reflect
  // measurement scatter.
  for (const TestResult& result : results) {
    EXPECT_NE(result.verdict, Verdict::kFail) << Describe(results);
  }
  EXPECT_EQ(by_test[kEnds].verdict, Verdict::kPass);
  EXPECT_EQ(by_test[kPoint].verdict, Verdict::kPass);
  for (const char* test : {kArea, kHerington}) {
    EXPECT_EQ(by_test[test].verdict, Verdict::kNotApplicable);
    // rfind with position 0 can match only at the start of the string, so this checks a prefix and
    // leaves the rest of the reason free.
    EXPECT_EQ(by_test[test].reason.rfind("near-ideal: the area statistic is noise", 0), 0u)
        << by_test[test].reason;
  }
  // Its boiling points from the directory: 80.10 °C and 110.63 °C.
  EXPECT_NE(by_test[kEnds].statistic_text.find("383.78 K"), std::string::npos)
      << by_test[kEnds].statistic_text;
}

TEST(VleConsistencyTest, SaysWhyATestDoesNotApply) {
  VleSeries few = EthanolWaterIsobaric();
  few.x1.resize(6), few.y1.resize(6), few.value.resize(6);  // x1 = 0 and 5 interior points
  VleSeries four = few;
  // Dropping the last row, x1 = 0.4, leaves the pure end and four interior points, one fewer than
  // the tests need.
  four.x1.pop_back(), four.y1.pop_back(), four.value.pop_back();
  VleSeries no_constants = EthanolWaterIsobaric();
  // Assigning nullptr empties the std::function, which stands for a component without constants.
  no_constants.vapour_pressure2 = nullptr;
  VleSeries high = EthanolWaterIsothermal();
  // At 343.15 K pure water has about 31 kPa and pure ethanol about 72 kPa, so ten times the
  // pressure starts near 311 kPa and goes beyond the 500 kPa limit for only part of the series.
  for (double& pa : high.value) pa *= 10;
  VleSeries bad = EthanolWaterIsobaric();
  // Index 3 is reported as "point 4", since the messages count from one.
  bad.x1[3] = 1.5;
  struct Case {
    const char* name;
    VleSeries series;
    std::string reason;  // of the activity-coefficient tests
    // Expected verdict of the end-point test, which does not need activity coefficients; nullopt
    // leaves it unchecked.
    std::optional<Verdict> ends;
  };
  const Case kCases[] = {
      {"four interior points", four, "too few points: 4 with 0 < x1 < 1", std::nullopt},
      {"no vapour-pressure constants", no_constants, "no vapour-pressure constants for component 2",
       Verdict::kNotApplicable},
      {"above 5 bar", high, "above 500 kPa", std::nullopt},
      {"not a mole fraction", bad, "point 4: x1 or y1 is not a mole fraction",
       Verdict::kNotApplicable},
  };
  for (const Case& c : kCases) {
    const std::vector<TestResult> results = AssessVleSeries(c.series);
    for (const TestResult& result : results) {
      // The end-point test is handled first and skipped, because its reason need not be the one
      // the activity-coefficient tests give.
      if (result.test == kEnds) {
        if (c.ends) {
          EXPECT_EQ(result.verdict, *c.ends) << c.name << "\n" << Describe(results);
        }
        continue;
      }
      if (result.reason.find("series only") != std::string::npos) continue;  // the other kind
      EXPECT_EQ(result.verdict, Verdict::kNotApplicable) << c.name << ": " << result.test;
      EXPECT_NE(result.reason.find(c.reason), std::string::npos) << c.name << ": " << result.reason;
    }
  }
  // Five interior points are enough.
  EXPECT_EQ(ByTest(AssessVleSeries(few))[kPoint].verdict, Verdict::kPass);
  // The end point component 2 lacks is not a failure, and says why.
  const TestResult ends = ByTest(AssessVleSeries(no_constants))[kEnds];
  EXPECT_EQ(ends.verdict, Verdict::kNotApplicable);
  EXPECT_NE(ends.reason.find("x1 = 0: no vapour-pressure constants for component 2"),
            std::string::npos);
}

TEST(VleConsistencyTest, SkipsPointsWhereAnActivityCoefficientIsUndefined) {
  VleSeries series = EthanolWaterIsobaric();
  // The extra row goes between x1 = 0 and x1 = 0.05, and into all three columns so that they stay
  // aligned. With y1 = 0 the activity coefficient of component 1 would be 0 and its logarithm
  // undefined, so the ten other interior points are the ones counted.
  series.x1.insert(series.x1.begin() + 1, 0.01);
  series.y1.insert(series.y1.begin() + 1, 0.0);
  series.value.insert(series.value.begin() + 1, series.value[0]);
  // The result is copied because the map is a temporary; a reference into it would dangle after
  // this statement.
  const TestResult area = ByTest(AssessVleSeries(series))[kArea];
  EXPECT_EQ(area.verdict, Verdict::kPass);
  EXPECT_NE(area.statistic_text.find("over 10 points with 0 < x1 < 1; 1 point with y1 at 0 or 1 "
                                     "skipped, where an activity coefficient is undefined"),
            std::string::npos)
      << area.statistic_text;
}

// The series' γ∞ at each dilute end against the ACT bank's values of the
// same solute and solvent: the Margules liquid's own exp(A12) and exp(A21)
// pass; one 50 % off fails and names its ACT set; values 20 K away are not
// compared.
TEST(VleConsistencyTest, ComparesTheDiluteEndsWithTheActBank) {
  const VleSeries series = EthanolWaterIsothermal(false);  // ethanol (2) + water (1)
  // Builds a lookup that plays the ACT bank: set 7 holds ethanol in water with the value and
  // temperature given, and set 8 answers for the other direction with the liquid's own value. The
  // inner lambda captures by copy because it outlives the outer one's parameters.
  const auto act = [](double ethanol_in_water, double kelvin) {
    return [=](int64_t solute, int64_t solvent) {
      if (solute == 2 && solvent == 1) {
        return std::vector<ActValue>{{7, kelvin, ethanol_in_water}};
      }
      return std::vector<ActValue>{{8, 343.15, std::exp(kEthanolWater.a21)}};
    };
  };
  const TestResult agrees =
      CrossBankActTest(series, 2, 1, act(std::exp(kEthanolWater.a12), 343.15));
  EXPECT_EQ(agrees.verdict, Verdict::kPass) << agrees.statistic_text << agrees.reason;

  // exp(1.6022) is about 4.96, so the bank now claims about 7.45. Set 8 still agrees, so the
  // reason has to single out set 7.
  const TestResult off =
      CrossBankActTest(series, 2, 1, act(1.5 * std::exp(kEthanolWater.a12), 343.15));
  EXPECT_EQ(off.verdict, Verdict::kFail) << off.statistic_text;
  EXPECT_NE(off.reason.find("ACT set 7"), std::string::npos) << off.reason;

  // Both directions answer with a value measured at 363.15 K, 20 K above the series' 343.15 K and
  // so outside the 10 K window. With nothing left to compare, the verdict is "not applicable" and
  // not a failure.
  const TestResult far = CrossBankActTest(series, 2, 1, [](int64_t, int64_t) {
    return std::vector<ActValue>{{7, 363.15, 5.0}};
  });
  EXPECT_EQ(far.verdict, Verdict::kNotApplicable);
  EXPECT_NE(far.reason.find("more than 10 K"), std::string::npos) << far.reason;
}

TEST(VleNumericsTest, SolvesLeastSquaresAndRootsAndAreas) {
  // y = 1 + 2x - x² sampled exactly: recovered; dependent columns: none.
  const std::vector<double> fit =
      vle::PolynomialFit({0, 0.25, 0.5, 0.75, 1}, {1, 1.4375, 1.75, 1.9375, 2}, 2);
  // PolynomialFit returns an empty vector when it cannot fit, so the size must be asserted before
  // the coefficients are indexed.
  ASSERT_EQ(fit.size(), 3u);
  EXPECT_NEAR(fit[0], 1, 1e-12);
  EXPECT_NEAR(fit[1], 2, 1e-12);
  EXPECT_NEAR(fit[2], -1, 1e-12);
  // The second column is twice the first. The right-hand side can be met exactly, but by endlessly
  // many solutions, so the solver must return nothing instead of picking one.
  EXPECT_FALSE(vle::LeastSquares({{1, 2}, {2, 4}, {3, 6}}, {1, 2, 3}).has_value());
  // The root of Antoine's ln p - ln P, searched from above and below, never
  // the pole at t = -C below it.
  const auto water = VapourPressure(kWater);
  // The last start, 79.724 K, lies 40 K above water's pole, where the curve is very steep; the
  // other two lie on either side of the boiling point.
  for (double start : {300.0, 450.0, 40.0 + 273.15 - 233.426}) {
    // The logarithm of the pressure ratio is zero at the boiling point and rises with temperature
    // as the root finder requires. Undefined pressures are passed on as nullopt.
    const std::optional<double> boiling = vle::RootOfIncreasing(
        [&](double kelvin) -> std::optional<double> {
          const std::optional<double> pa = water(kelvin);
          if (!pa) return std::nullopt;
          return std::log(*pa / 101325);
        },
        start, 1, 10000);
    ASSERT_TRUE(boiling.has_value()) << start;
    EXPECT_NEAR(*boiling, 373.15, 0.02) << start;
  }
  // f = x - 0.5: the signed area vanishes, |f| has 1/4.
  const vle::AreaIntegrals line = vle::IntegrateOver({-0.5, 1}, 0, 1);
  EXPECT_NEAR(line.signed_area, 0, 1e-15);
  // The line crosses zero at x = 0.5 and leaves a triangle of area 1/8 on each side. They cancel
  // in the signed area and add up to 1/4 in the absolute one, which therefore depends on the sign
  // change inside the interval.
  EXPECT_NEAR(line.absolute_area, 0.25, 1e-12);
}

// The oracle's cases: each series with the statistics found here, written
// as JSON for tests/vle_consistency_oracle.py, which recomputes them with
// numpy and scipy. Only where MORVEX_VLE_ORACLE_CASES names the file.
std::string Json(double value) {
  char text[40];
  // Seventeen significant digits let a reader recover the same double. The longest such text has
  // 24 characters, so the buffer has room to spare.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}
std::string Json(const std::vector<double>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + Json(values[i]);
  return text + "]";
}
// A test without a statistic is written as null, which keeps it apart from a statistic of zero.
std::string Json(const std::optional<double>& value) { return value ? Json(*value) : "null"; }

TEST(VleOracleCases, WritesTheCasesForTheOracle) {
  const char* path = std::getenv("MORVEX_VLE_ORACLE_CASES");
  // GTEST_SKIP returns from the test, so no file is touched when the variable is unset.
  if (path == nullptr) GTEST_SKIP() << "MORVEX_VLE_ORACLE_CASES not set (run by the oracle)";
  struct Case {
    const char* name;
    VleSeries series;
    // The constants travel beside the series, which holds them only as functions that cannot be
    // written to JSON. They must match what the series uses, so the case with swapped components
    // lists water first.
    Antoine first, second;
  };
  const Case kCases[] = {
      {"isobaric", EthanolWaterIsobaric(), kEthanol, kWater},
      {"isobaric, no ends", EthanolWaterIsobaric(false), kEthanol, kWater},
      {"isothermal", EthanolWaterIsothermal(), kEthanol, kWater},
      {"isothermal, no ends", EthanolWaterIsothermal(false), kEthanol, kWater},
      {"isobaric, y1 shifted", RichSideVapourShifted(EthanolWaterIsobaric()), kEthanol, kWater},
      {"isothermal, y1 shifted", RichSideVapourShifted(EthanolWaterIsothermal()), kEthanol, kWater},
      {"isobaric, x and y swapped", LiquidAndVapourSwapped(EthanolWaterIsobaric()), kEthanol,
       kWater},
      {"isobaric, components swapped, no ends", ComponentsSwapped(EthanolWaterIsobaric(false)),
       kWater, kEthanol},
      {"isobaric, K as °C", KelvinFiledAsCelsius(EthanolWaterIsobaric()), kEthanol, kWater},
      {"demo benzene + toluene", DemoBenzeneToluene(), kBenzene, kToluene},
  };
  std::ofstream out(path);
  out << "[\n";
  // JSON allows no trailing comma, so the separator is written before each object except the
  // first.
  bool first_case = true;
  for (const Case& c : kCases) {
    auto by_test = ByTest(AssessVleSeries(c.series));
    const bool isobaric = c.series.kind == VleSeries::Kind::kIsobaric;
    // Names go out without escaping, so a case name must not contain a quote or a backslash. A fit
    // that yields nothing is written as an empty array.
    out << (first_case ? "" : ",\n") << "{\"name\":\"" << c.name
        << "\",\"isobaric\":" << (isobaric ? "true" : "false")
        << ",\"constant\":" << Json(c.series.constant) << ",\"x1\":" << Json(c.series.x1)
        << ",\"y1\":" << Json(c.series.y1) << ",\"value\":" << Json(c.series.value)
        << ",\"antoine1\":" << Json(std::vector<double>{c.first.a, c.first.b, c.first.c})
        << ",\"antoine2\":" << Json(std::vector<double>{c.second.a, c.second.b, c.second.c})
        << ",\"ends\":" << Json(by_test[kEnds].statistic)
        << ",\"area\":" << Json(by_test[kArea].statistic)
        << ",\"herington\":" << Json(by_test[kHerington].statistic)
        << ",\"point\":" << Json(by_test[kPoint].statistic)
        << ",\"infinite\":" << Json(by_test[kInfinite].statistic)
        << ",\"fit\":" << Json(vle::ExcessGibbsEnergyFit(c.series).value_or(std::vector<double>{}))
        << "}";
    first_case = false;
  }
  out << "\n]\n";
  // A path that could not be opened leaves the stream in a failed state, so that error is reported
  // here together with failed writes.
  ASSERT_TRUE(out.good()) << path;
}

}  // namespace
}  // namespace morvex::inspect
