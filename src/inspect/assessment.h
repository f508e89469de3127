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

// Component `component` (1 or 2) of a binary VLE series at its dilute end:
// ln γ∞ from the data alone (a least-squares line of ln γi / xj² over the
// points of the dilute half, taken to xi = 0) and the temperature in K
// there (the series' own where it is isothermal, else that of the point
// nearest the dilute end). Nothing where the series' activity coefficients
// cannot be taken (as for the consistency tests) or too few points lie in
// the dilute half.
struct DiluteEnd {
  double ln_gamma = 0;
  double kelvin = 0;
};
std::optional<DiluteEnd> VleDiluteEnd(const VleSeries& series, int component);

// An activity coefficient at infinite dilution of the ACT bank: set `set`'s
// line at `kelvin`.
struct ActValue {
  int64_t set = 0;
  double kelvin = 0;
  double gamma = 0;
};

// The ACT bank's values against a VLE series' dilute ends: for each
// component as the solute in the other, the ACT value of that solute and
// solvent nearest the dilute end's temperature, within 10 K. `act_of(solute,
// solvent)` gives the ACT bank's values of the pair (the components are
// those of slots 1 and 2).
TestResult CrossBankActTest(
    const VleSeries& series, int64_t component1, int64_t component2,
    const std::function<std::vector<ActValue>(int64_t solute, int64_t solvent)>& act_of);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_ASSESSMENT_H_
