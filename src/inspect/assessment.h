// What `morvex-inspect assess` finds of a data set: one verdict per test,
// with the statistic it rests on, the criterion, and where the criterion
// comes from, so that a keeper can weigh it. A test that cannot be applied
// says why; it is never a failure.
#ifndef MORVEX_INSPECT_ASSESSMENT_H_
#define MORVEX_INSPECT_ASSESSMENT_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/inspector.h"

namespace morvex::inspect {

enum class Verdict { kPass, kFail, kNotApplicable };

// "pass", "fail", "not applicable".
std::string_view VerdictText(Verdict verdict);

struct TestResult {
  std::string test;  // "Redlich-Kister area test"
  Verdict verdict = Verdict::kNotApplicable;
  std::optional<double> statistic;  // the number the verdict rests on, if any
  std::string statistic_text;       // the statistic as shown: "D = 3.2 %"
  std::string criterion;            // "D <= 10 % (isobaric)"
  std::string source;               // "Kang et al., J. Chem. Eng. Data 55 (2010) 3631"
  std::string reason;               // why it failed or does not apply ("" for a pass)
};

// The assessment of one data set (of a mixture bank or ACT set) or one
// component (kind kComponentDirectory, data_set the component number).
struct DataSetAssessment {
  BankKind kind;
  int64_t data_set = 0;
  std::string title;  // "ETHANOL + WATER at P = 101.325 kPa"
  std::vector<TestResult> tests;
};

// A binary VLE series in SI units, as the consistency tests take it: the
// points in the order stored; for an isobaric series `value` is the boiling
// temperature in K and `constant` the pressure in Pa, for an isothermal one
// `value` the pressure in Pa and `constant` the temperature in K.
struct VleSeries {
  enum class Kind { kIsobaric, kIsothermal };
  Kind kind = Kind::kIsobaric;
  double constant = 0;
  std::vector<double> x1;
  std::vector<double> y1;
  std::vector<double> value;
  // The pure components' vapour pressure in Pa at a temperature in K, from
  // the directory's constants through the profile; empty where the
  // directory or the profile gives none.
  std::function<std::optional<double>(double kelvin)> vapour_pressure1;
  std::function<std::optional<double>(double kelvin)> vapour_pressure2;
};

// The thermodynamic consistency tests of a binary VLE series: the pure
// components' end points, the Redlich-Kister area test, the Herington test
// (isobaric), a point test and (isothermal) the infinite-dilution test.
std::vector<TestResult> AssessVleSeries(const VleSeries& series);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_ASSESSMENT_H_
