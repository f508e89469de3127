// The plausibility of a data set's points, whatever its kind: what the
// profile says its fields are (compositions of which phase, temperatures,
// pressures, excess quantities, activity coefficients) and what such values
// can be. Mole fractions lie within 0 and 1 and those of a phase sum to at
// most 1; temperatures lie above 0 K and pressures above 0 once in SI; a
// pure liquid (x = 0 or 1) is in equilibrium with a pure vapour; the two
// liquids of a tie line differ; an excess quantity vanishes at the pure
// ends; an activity coefficient is positive. For a binary isobaric VLE
// series the boiling temperatures lie between the pure components' (an
// isothermal series' pressures between their vapour pressures) unless the
// system has an azeotrope.
#ifndef MORVEX_INSPECT_PLAUSIBILITY_H_
#define MORVEX_INSPECT_PLAUSIBILITY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/assessment.h"
#include "inspect/profile.h"

namespace morvex::inspect {

// A real of a data set as stored, under its field name ("x1",
// "pointValue1", "headerValue", "R2"): 4-byte reals convert to SI through
// the shortest decimal that reads back as them.
struct StoredValue {
  std::string_view field;
  double value = 0;
  bool single = true;
};

// A data set's reals as its tests take them: the header's (the constant
// conditions) and each point's, in the order stored.
struct DataSetValues {
  ProfileKind kind = ProfileKind::kVle;
  std::optional<int64_t> kind_code;
  int64_t component_count = 0;
  std::vector<StoredValue> header;
  std::vector<std::vector<StoredValue>> points;
};

// `value` in SI through the profile, for `data_set`'s kind and kind code.
double SiValue(const Profile& profile, const DataSetValues& data_set, const StoredValue& value);

// The per-point tests of the data set's kind, each with its verdict.
std::vector<TestResult> PlausibilityTests(const Profile& profile, const DataSetValues& data_set);

// The data set as a binary VLE series in SI (its vapour pressures left for
// the caller to set); nothing, with *why, where it is none: not binary, the
// profile gives its kind code no series, or no meaning to the fields the
// series needs.
std::optional<VleSeries> VleSeriesOf(const Profile& profile, const DataSetValues& data_set,
                                     std::string* why);

// The boiling temperature in K at which `vapour_pressure` reaches `pascal`;
// nothing where it does not within 1 K to 3000 K.
std::optional<double> BoilingTemperature(
    const std::function<std::optional<double>(double kelvin)>& vapour_pressure, double pascal);

// A binary series' T (isobaric) or P (isothermal) between the pure
// components' boiling temperatures or vapour pressures.
TestResult PureComponentRangeTest(const VleSeries& series);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_PLAUSIBILITY_H_
