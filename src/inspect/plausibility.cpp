/*
 * Turns the stored reals of a data set into SI values tagged with their profile meanings and holds
 * them against physical limits, giving one result with verdict, statistic and reason per test.
 * PlausibilityTests builds a single Values from the data set, and the tests for its kind pick what
 * they need from it by meaning, not by field name. Where the profile gives the needed fields no
 * meaning, a test ends as not applicable instead of failing. The check against the pure components
 * runs apart from these: VleSeriesOf extracts a binary series, the caller sets its two
 * vapour-pressure functions, and PureComponentRangeTest compares the series with them, through
 * BoilingTemperature when it is isobaric.
 */
#include "inspect/plausibility.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "inspect/assess_text.h"

namespace morvex::inspect {
namespace {

constexpr std::string_view kFrameworkSource =
    "Kang et al., J. Chem. Eng. Data (2014), algorithmic framework for quality assessment of "
    "phase equilibrium data";
constexpr std::string_view kVleSource =
    "Kang et al., J. Chem. Eng. Data 55 (2010) 3631 (consistency with the pure components)";
// How close a stored mole fraction is to 0 or 1 to count as a pure end.
constexpr double kPureEnd = 1e-6;
// Mole fractions are stored as 4-byte reals: a sum may exceed 1 by their
// rounding.
constexpr double kSumSlack = 1e-6;

// One value with its place and meaning. It points into the data set and at the profile's meaning
// and owns neither, so both must outlive it.
struct Located {
  size_t point = 0;  // from 1; 0 for the header
  const StoredValue* value = nullptr;
  const FieldMeaning* meaning = nullptr;
  double si = 0;
};

std::string Where(const Located& at) {
  return at.point == 0 ? std::string("the header") : "point " + std::to_string(at.point);
}

// Gives the value as stored, not the SI value the test judged, so that the figure in a reason can
// be found again in the data. Without a symbol in the profile the field name stands in.
std::string Shown(const Located& at) {
  const std::string symbol =
      at.meaning->ascii_symbol.empty() ? std::string(at.value->field) : at.meaning->ascii_symbol;
  return symbol + " = " + Figures(at.value->value, 6);
}

// The data set's values with their meanings, the header's first.
class Values {
 public:
  // Converts each value once, up front. Fields the profile does not explain are dropped here, so
  // no test can fail on them.
  Values(const Profile& profile, const DataSetValues& data_set) {
    auto add = [&](size_t point, const StoredValue& value) {
      const FieldMeaning* meaning = profile.Meaning(data_set.kind, value.field, data_set.kind_code);
      if (meaning == nullptr) return;
      all_.push_back({point, &value, meaning, SiValue(profile, data_set, value)});
    };
    for (const StoredValue& value : data_set.header) add(0, value);
    for (size_t p = 0; p < data_set.points.size(); ++p) {
      // Points count from 1 because 0 marks the header in Located.
      for (const StoredValue& value : data_set.points[p]) add(p + 1, value);
    }
  }

  // Copies out, in stored order, the values whose meaning satisfies `wanted`. The predicate sees
  // the meaning alone; judging the number is left to the test.
  template <typename Wanted>
  std::vector<Located> Where(Wanted wanted) const {
    std::vector<Located> found;
    for (const Located& at : all_) {
      if (wanted(*at.meaning)) found.push_back(at);
    }
    return found;
  }

 private:
  std::vector<Located> all_;
};

bool IsComposition(const FieldMeaning& meaning) { return meaning.composition.has_value(); }
// A meaning without a unit has no dimension, so such a field is not taken for a temperature or a
// pressure.
bool HasDimension(const FieldMeaning& meaning, Dimension dimension) {
  return meaning.unit != nullptr && meaning.unit->dimension == dimension;
}
// A plain, case-sensitive search in the profile's wording: "excess" finds "molar excess enthalpy"
// but not "Excess enthalpy". Rewording a quantity in the profile can therefore switch a test off.
bool Mentions(const FieldMeaning& meaning, std::string_view words) {
  return meaning.quantity.find(words) != std::string::npos;
}

// Every one of `found` must satisfy `holds`; the first that does not
// fails the test, and the count of those that do not is the statistic.
template <typename Holds>
TestResult EveryValue(TestResult result, const std::vector<Located>& found, Holds holds) {
  // Without this, a data set with no such value would pass with 0 failures, as if something had
  // been checked.
  if (found.empty()) return NotApplicable(result, std::string(kNoMeaningGiven));
  const Located* first = nullptr;
  int64_t failing = 0;
  for (const Located& at : found) {
    // The limits are written as what must hold, so a NaN, for which each comparison is false,
    // counts as failing.
    if (holds(at.si)) continue;
    if (first == nullptr) first = &at;
    ++failing;
  }
  result.statistic = static_cast<double>(failing);
  result.statistic_text =
      Plural(failing, "value", "values") + " outside of " + std::to_string(found.size());
  if (first == nullptr) {
    result.verdict = Verdict::kPass;
    return result;
  }
  result.verdict = Verdict::kFail;
  result.reason = Where(*first) + ": " + Shown(*first);
  // The value named in the reason is not counted again: with 3 failing values it ends in "(and 2
  // more)".
  if (failing > 1) result.reason += " (and " + std::to_string(failing - 1) + " more)";
  return result;
}

// The kind changes the wording of the test's name, not the limits. They are exact, without the
// slack that the sums get, as a single stored 0 or 1 is not rounded.
TestResult CompositionRange(const Values& values, ProfileKind kind) {
  const std::string test =
      kind == ProfileKind::kGle ? "solubilities within 0 and 1" : "mole fractions within 0 and 1";
  return EveryValue(Result(test, "0 <= x <= 1", kFrameworkSource), values.Where(IsComposition),
                    [](double x) { return x >= 0 && x <= 1; });
}

// Adds up the stored mole fractions per point and phase. A sum below 1 is no fault, since a
// profile may store one fraction fewer than there are components.
TestResult CompositionSums(const Values& values) {
  TestResult result = Result("mole fractions of a phase summing to at most 1",
                             "sum of the stored x of a phase <= 1", kFrameworkSource);
  const std::vector<Located> found = values.Where(IsComposition);
  if (found.empty()) return NotApplicable(result, std::string(kNoMeaningGiven));
  // Sums by point and phase (a composition without a phase: its own group).
  std::map<std::pair<size_t, int>, double> sums;
  // The phase is part of the key so that x1 = 0.6 and y1 = 0.8 of one point are not added to 1.4;
  // -1 keeps fractions without a phase apart from the real phases.
  for (const Located& at : found) {
    const int phase =
        at.meaning->composition->phase ? static_cast<int>(*at.meaning->composition->phase) : -1;
    sums[{at.point, phase}] += at.si;
  }
  double largest = 0;
  std::optional<std::pair<size_t, int>> first;
  // The map runs by point and then phase, so `first` is the lowest failing point. The largest sum
  // is taken over all groups and may belong to another point than the one in the reason.
  for (const auto& [key, sum] : sums) {
    largest = std::max(largest, sum);
    // A sum of 1.0000005 still passes, one of 1.00001 fails.
    if (sum > 1 + kSumSlack && !first) first = key;
  }
  result.statistic = largest;
  result.statistic_text = "largest sum " + Figures(largest, 6);
  result.verdict = first ? Verdict::kFail : Verdict::kPass;
  if (first) {
    result.reason =
        "point " + std::to_string(first->first) + ": the mole fractions of the " +
        (first->second < 0 ? std::string("phase")
                           : std::string(PhaseName(static_cast<Phase>(first->second)))) +
        " sum to " + Figures(sums[*first], 6);
  }
  return result;
}

// A pure liquid boils to a pure vapour: x = 0 or 1 only with y equal to it.
TestResult PureEnds(const Values& values) {
  // Looks from the liquid side: x decides whether a point is an end, and y must then match it. A
  // pure vapour over a mixed liquid is not examined.
  TestResult result = Result("pure ends: x = 0 or 1 only with y = 0 or 1",
                             "x of a component = 0 or 1 gives its y = x", kFrameworkSource);
  const std::vector<Located> found = values.Where(IsComposition);
  // x and y of each point and slot.
  std::map<std::pair<size_t, int>, std::pair<std::optional<double>, std::optional<double>>> pairs;
  for (const Located& at : found) {
    const auto& phase = at.meaning->composition->phase;
    // Fractions without a phase, or of a phase other than liquid and vapour, have no partner here.
    if (!phase || (*phase != Phase::kLiquid && *phase != Phase::kVapour)) continue;
    auto& pair = pairs[{at.point, at.meaning->composition->slot}];
    (*phase == Phase::kLiquid ? pair.first : pair.second) = at.si;
  }
  int64_t ends = 0;
  for (const auto& [key, pair] : pairs) {
    // Either side may be missing where the profile explains just one of them; there is nothing to
    // compare then.
    if (!pair.first || !pair.second) continue;
    const double x = *pair.first;
    const double y = *pair.second;
    // With x1 = 1 and y1 = 0.95 the end 0 is skipped, as x lies 1 away from it; the end 1 is
    // counted, and y lies 0.05 from it, far more than 1e-6, so the test fails at this point.
    for (double end : {0.0, 1.0}) {
      if (std::abs(x - end) > kPureEnd) continue;
      ++ends;
      if (std::abs(y - end) > kPureEnd) {
        result.verdict = Verdict::kFail;
        result.statistic = y;
        result.statistic_text = "y" + std::to_string(key.second) + " = " + Figures(y, 6) + " at x" +
                                std::to_string(key.second) + " = " + Figures(x, 6);
        result.reason = "point " + std::to_string(key.first) + ": a pure liquid (x" +
                        std::to_string(key.second) + " = " + Figures(end, 1) +
                        ") with a vapour that is not pure";
        return result;
      }
    }
  }
  // Asked after the loop, so that "nothing to pair" is told apart from a series that has both
  // phases but no pure end, which passes with a count of 0.
  if (pairs.empty()) return NotApplicable(result, "the profile gives no liquid and vapour x");
  result.verdict = Verdict::kPass;
  result.statistic = static_cast<double>(ends);
  result.statistic_text = Plural(ends, "pure end", "pure ends") + " measured";
  return result;
}

// Two liquids in equilibrium with the same composition would be one liquid, so a tie line whose
// ends coincide is a fault of the data.
TestResult TieLinePhasesDiffer(const Values& values) {
  TestResult result = Result("tie-line phases not equal",
                             "the two liquids of a point differ in some mole fraction by more "
                             "than 1e-6",
                             kFrameworkSource);
  // x by point, phase and slot.
  std::map<size_t, std::map<int, std::map<int, double>>> points;
  for (const Located& at : values.Where(IsComposition)) {
    const auto& phase = at.meaning->composition->phase;
    // Leaves the phases that are neither the single liquid nor the vapour, which are the two
    // liquids of a tie line.
    if (!phase || *phase == Phase::kLiquid || *phase == Phase::kVapour) continue;
    points[at.point][static_cast<int>(*phase)][at.meaning->composition->slot] = at.si;
  }
  int64_t compared = 0;
  for (const auto& [point, phases] : points) {
    if (phases.size() < 2) continue;
    // The first two phases in the order of the Phase values are compared.
    const auto& first = phases.begin()->second;
    const auto& second = std::next(phases.begin())->second;
    // With differing numbers of stored fractions the phases cannot be matched slot by slot, so the
    // point is left out and not counted as compared.
    if (first.size() != second.size()) continue;
    ++compared;
    bool differ = false;
    for (const auto& [slot, x] : first) {
      const auto other = second.find(slot);
      // One slot that differs by more than 1e-6 is enough, so 0.300 and 0.301 in slot 1 make the
      // phases differ even if the rest agree. A slot the other phase lacks counts as a difference
      // too.
      if (other == second.end() || std::abs(other->second - x) > kPureEnd) differ = true;
    }
    if (!differ) {
      result.verdict = Verdict::kFail;
      result.statistic = static_cast<double>(point);
      result.statistic_text = "point " + std::to_string(point);
      result.reason = "point " + std::to_string(point) +
                      ": both liquid phases hold the same "
                      "mole fractions";
      return result;
    }
  }
  if (compared == 0) return NotApplicable(result, "no point with two liquid phases given");
  result.verdict = Verdict::kPass;
  result.statistic = static_cast<double>(compared);
  result.statistic_text = Plural(compared, "tie line", "tie lines") + " compared";
  return result;
}

// At a pure end (one stored x = 1, or all stored x = 0) an excess quantity
// vanishes; within 1 % of the largest |value| of the data set, as measured
// values scatter.
TestResult ExcessAtPureEnds(const Values& values) {
  // Needs an excess value and a composition at the same point. The limit is relative to the data
  // set's own largest value, so the test works alike for quantities of any size.
  TestResult result = Result("excess quantity tending to 0 at the pure ends",
                             "|value| at x = 0 or 1 <= 1 % of the largest |value|",
                             "definition of an excess quantity (0 for a pure component)");
  const std::vector<Located> excess =
      values.Where([](const FieldMeaning& m) { return Mentions(m, "excess"); });
  if (excess.empty()) {
    return NotApplicable(result,
                         "the profile gives no point value of this kind an excess quantity");
  }
  std::map<size_t, std::vector<double>> x;
  // All fractions of a point go into one list, whatever their phase or slot; the check below needs
  // just their values and their sum.
  for (const Located& at : values.Where(IsComposition)) x[at.point].push_back(at.si);
  double largest = 0;
  // Must be complete before the points are judged, as the limit depends on it. If all values are 0
  // the limit is 0 as well, and 0 > 0 fails nothing.
  for (const Located& at : excess) largest = std::max(largest, std::abs(at.si));
  int64_t ends = 0;
  for (const Located& at : excess) {
    const auto point = x.find(at.point);
    // An excess value at a point without a stored fraction cannot be placed at an end.
    if (point == x.end()) continue;
    double sum = 0;
    bool pure = false;
    for (double value : point->second) {
      sum += value;
      if (std::abs(value - 1) <= kPureEnd) pure = true;
    }
    // A sum of 0 means that the component whose fraction is not stored is the pure one. In a
    // binary with just x1 stored, x1 = 0 is an end, while x1 = 0.4 gives neither a 1 nor a sum of
    // 0 and is skipped.
    if (!pure && sum > kPureEnd) continue;
    ++ends;
    // With a largest |value| of 800 the limit is 8: a value of 5 at a pure end passes, one of 12
    // fails.
    if (std::abs(at.si) > 0.01 * largest) {
      result.verdict = Verdict::kFail;
      result.statistic = at.si;
      result.statistic_text = Shown(at) + " at a pure end";
      result.reason = Where(at) + ": " + Shown(at) + " where the mixture is a pure component";
      return result;
    }
  }
  if (ends == 0) return NotApplicable(result, "no point at a pure end (x = 0 or 1) measured");
  result.verdict = Verdict::kPass;
  result.statistic = static_cast<double>(ends);
  result.statistic_text = Plural(ends, "pure end", "pure ends") + " measured";
  return result;
}

}  // namespace

// The cast back to float picks the conversion for 4-byte reals. Passing the widened double instead
// would carry its binary tail along, such as 0.10000000149 for a stored 0.1.
double SiValue(const Profile& profile, const DataSetValues& data_set, const StoredValue& value) {
  return value.single ? profile.ToSi(data_set.kind, value.field, data_set.kind_code,
                                     static_cast<float>(value.value))
                      : profile.ToSi(data_set.kind, value.field, data_set.kind_code, value.value);
}

// The results come in the order of the calls below: the common tests first, then the one belonging
// to the kind.
std::vector<TestResult> PlausibilityTests(const Profile& profile, const DataSetValues& data_set) {
  const Values values(profile, data_set);
  const ProfileKind kind = data_set.kind;
  std::vector<TestResult> results;
  // Activity coefficients at infinite dilution get no composition tests; their own test is in the
  // switch below.
  if (kind != ProfileKind::kAct) {
    results.push_back(CompositionRange(values, kind));
    results.push_back(CompositionSums(values));
  }
  results.push_back(EveryValue(
      Result("temperatures above 0 K", "T > 0 K", "thermodynamic temperature scale"),
      values.Where([](const FieldMeaning& m) { return HasDimension(m, Dimension::kTemperature); }),
      [](double t) { return t > 0; }));
  if (kind != ProfileKind::kAct && kind != ProfileKind::kLle) {
    results.push_back(EveryValue(
        Result("pressures above 0", "P > 0 Pa", "absolute pressure"),
        values.Where([](const FieldMeaning& m) { return HasDimension(m, Dimension::kPressure); }),
        [](double p) { return p > 0; }));
  }
  // Kinds without a case here keep the common tests alone.
  switch (kind) {
    case ProfileKind::kVle:
    case ProfileKind::kGle:
      results.push_back(PureEnds(values));
      break;
    case ProfileKind::kLle:
      results.push_back(TieLinePhasesDiffer(values));
      break;
    case ProfileKind::kHe:
    case ProfileKind::kCpe:
      results.push_back(ExcessAtPureEnds(values));
      break;
    case ProfileKind::kAct:
      results.push_back(EveryValue(
          Result("activity coefficients at infinite dilution above 0", "γ∞ > 0", kFrameworkSource),
          values.Where([](const FieldMeaning& m) { return Mentions(m, "activity coefficient"); }),
          [](double gamma) { return gamma > 0; }));
      break;
    default:
      break;
  }
  return results;
}

// `why` must not be null, as it is written unchecked on each refusal; on success it is left as it
// was.
std::optional<VleSeries> VleSeriesOf(const Profile& profile, const DataSetValues& data_set,
                                     std::string* why) {
  if (data_set.component_count != 2) {
    *why = "not a binary system";
    return std::nullopt;
  }
  // Without a kind code the series cannot be looked up, which is treated like a code the profile
  // knows no series for.
  const std::optional<Series> series =
      data_set.kind_code ? profile.SeriesOf(data_set.kind, *data_set.kind_code) : std::nullopt;
  if (!series) {
    *why = "the profile gives kind code " +
           (data_set.kind_code ? std::to_string(*data_set.kind_code) : std::string("-")) +
           " no series: " + std::string(kNoMeaningGiven);
    return std::nullopt;
  }
  VleSeries out;
  // Any series other than the isobaric one is taken as isothermal.
  out.kind =
      *series == Series::kIsobaricTxy ? VleSeries::Kind::kIsobaric : VleSeries::Kind::kIsothermal;
  // Held constant: a pressure (isobaric) or a temperature; varying: the other.
  const Dimension held =
      out.kind == VleSeries::Kind::kIsobaric ? Dimension::kPressure : Dimension::kTemperature;
  const Dimension varying =
      out.kind == VleSeries::Kind::kIsobaric ? Dimension::kTemperature : Dimension::kPressure;
  // Tracked apart from the value, since 0 could not tell "not found" from a stored 0. If several
  // header fields have the held dimension, the last one counts.
  bool constant = false;
  for (const StoredValue& value : data_set.header) {
    const FieldMeaning* meaning = profile.Meaning(data_set.kind, value.field, data_set.kind_code);
    if (meaning != nullptr && HasDimension(*meaning, held)) {
      out.constant = SiValue(profile, data_set, value);
      constant = true;
    }
  }
  if (!constant) {
    *why = std::string("the profile gives no header field the meaning of the ") +
           (held == Dimension::kPressure ? "pressure" : "temperature");
    return std::nullopt;
  }
  for (const auto& point : data_set.points) {
    // Declared inside the loop so that a value missing from one point is not filled in from the
    // point before.
    std::optional<double> x, y, value;
    for (const StoredValue& stored : point) {
      const FieldMeaning* meaning =
          profile.Meaning(data_set.kind, stored.field, data_set.kind_code);
      if (meaning == nullptr) continue;
      const double si = SiValue(profile, data_set, stored);
      // Slot 1 is enough: in a binary system the second fraction follows as 1 minus the first.
      if (meaning->composition && meaning->composition->slot == 1 &&
          meaning->composition->phase == Phase::kLiquid) {
        x = si;
      } else if (meaning->composition && meaning->composition->slot == 1 &&
                 meaning->composition->phase == Phase::kVapour) {
        y = si;
      } else if (HasDimension(*meaning, varying)) {
        value = si;
      }
    }
    // One incomplete point gives up the whole series instead of being left out, which keeps the
    // three vectors complete.
    if (!x || !y || !value) {
      *why = "the profile gives no meaning to the points' x1, y1 and " +
             std::string(varying == Dimension::kTemperature ? "temperature" : "pressure");
      return std::nullopt;
    }
    // The three vectors grow together, so one index means the same point in each.
    // PureComponentRangeTest relies on this when it turns an index into a point number.
    out.x1.push_back(*x);
    out.y1.push_back(*y);
    out.value.push_back(*value);
  }
  return out;
}

std::optional<double> BoilingTemperature(
    const std::function<std::optional<double>(double kelvin)>& vapour_pressure, double pascal) {
  // An empty std::function throws when called; here it means that the component has no
  // vapour-pressure equation.
  if (!vapour_pressure) return std::nullopt;
  // Down from the top in steps to the first temperature at which the
  // vapour pressure lies below `pascal`, then halved: from above, as an
  // Antoine equation's pole (t = -C) lies below its range.
  std::optional<double> high;
  // Probes 3000, 2995 and so on down to 5 K. This finds a bracket about 5 K wide, or wider where
  // the equation gave no usable value in between.
  for (double t = 3000; t >= 1; t -= 5) {
    const std::optional<double> p = vapour_pressure(t);
    if (!p || !std::isfinite(*p)) continue;
    if (*p >= pascal) {
      high = t;
      continue;
    }
    // The highest usable temperature already gives less than `pascal`, so there is no upper bound
    // to halve from.
    if (!high) return std::nullopt;
    double low = t;
    // For a boiling point of 353.25 K the bracket starts as 350 to 355; 352.5 lies below and
    // becomes `low`, 353.75 lies above and becomes `high`. Sixty halvings shrink 5 K to below the
    // resolution of a double.
    for (int i = 0; i < 60; ++i) {
      const double middle = (low + *high) / 2;
      const std::optional<double> at = vapour_pressure(middle);
      // A middle without a value, or with NaN, is treated as lying above and moves `high` down.
      if (at && *at < pascal) {
        low = middle;
      } else {
        *high = middle;
      }
    }
    return (low + *high) / 2;
  }
  return std::nullopt;
}

// Takes the series in SI with both vapour-pressure functions in kelvin and pascal. The azeotrope
// check comes first, because such a series may leave the range without being wrong.
TestResult PureComponentRangeTest(const VleSeries& series) {
  const bool isobaric = series.kind == VleSeries::Kind::kIsobaric;
  TestResult result = Result(isobaric ? "boiling temperatures between the pure components'"
                                      : "pressures between the pure components' vapour pressures",
                             isobaric ? "min(Tb1, Tb2) - 0.5 K <= T <= max(Tb1, Tb2) + 0.5 K at P"
                                      : "min(P1, P2) - 0.5 % <= P <= max(P1, P2) + 0.5 % at T",
                             kVleSource);
  // Also protects the dereferencing of the smallest and largest value further down, which an empty
  // series does not have.
  if (series.x1.empty()) return NotApplicable(result, "no points");
  // An azeotrope (x1 = y1 inside 0..1, or y1 - x1 changing sign) takes the
  // series beyond the pure components' range.
  std::optional<double> azeotrope;
  int sign = 0;
  for (size_t i = 0; i < series.x1.size(); ++i) {
    const double x = series.x1[i];
    // At the pure ends y1 = x1 holds for each system and would be mistaken for an azeotrope.
    if (x <= kPureEnd || x >= 1 - kPureEnd) continue;
    const double gap = series.y1[i] - x;
    // With x1 = 0.4, y1 = 0.5 the gap is +0.1; if the next point has x1 = 0.6, y1 = 0.55 the gap
    // is -0.05, the sign has changed, and 0.6 is reported. A gap of at most 0.002 counts as x1 =
    // y1.
    if (std::abs(gap) <= 0.002 || (sign != 0 && (gap > 0 ? 1 : -1) != sign)) {
      azeotrope = x;
      break;
    }
    sign = gap > 0 ? 1 : -1;
  }
  if (azeotrope) {
    return NotApplicable(result, "the series has an azeotrope near x1 = " + Figures(*azeotrope, 4) +
                                     ", which lies beyond the pure components' range");
  }
  std::optional<double> end1, end2;
  if (isobaric) {
    end1 = BoilingTemperature(series.vapour_pressure1, series.constant);
    end2 = BoilingTemperature(series.vapour_pressure2, series.constant);
  } else {
    if (series.vapour_pressure1) end1 = series.vapour_pressure1(series.constant);
    if (series.vapour_pressure2) end2 = series.vapour_pressure2(series.constant);
  }
  // Also reached when an equation exists but gives no value at the held temperature or does not
  // reach the held pressure.
  if (!end1 || !end2) {
    return NotApplicable(result, "a component's vapour-pressure constants are missing");
  }
  const double low = std::min(*end1, *end2);
  const double high = std::max(*end1, *end2);
  // The slack is fixed in kelvin but relative in pascal: pure pressures of 20000 and 50000 Pa
  // allow 19900 to 50250 Pa.
  const double slack_low = isobaric ? 0.5 : 0.005 * low;
  const double slack_high = isobaric ? 0.5 : 0.005 * high;
  const auto [least, most] = std::minmax_element(series.value.begin(), series.value.end());
  const std::string unit = isobaric ? " K" : " Pa";
  result.statistic_text = (isobaric ? "T " : "P ") + Figures(*least, 6) + " to " +
                          Figures(*most, 6) + unit + ", pure components " + Figures(low, 6) +
                          " and " + Figures(high, 6) + unit;
  const size_t outside_low = static_cast<size_t>(least - series.value.begin());
  const size_t outside_high = static_cast<size_t>(most - series.value.begin());
  if (*least < low - slack_low || *most > high + slack_high) {
    // If the series leaves the range at both sides, the point below is the one reported.
    const bool below = *least < low - slack_low;
    const size_t point = below ? outside_low : outside_high;
    result.verdict = Verdict::kFail;
    result.statistic = series.value[point];
    result.reason = "point " + std::to_string(point + 1) + ": " + (isobaric ? "T = " : "P = ") +
                    Figures(series.value[point], 6) + unit + " lies " +
                    (below ? "below " + Figures(low, 6) : "above " + Figures(high, 6)) + unit;
    return result;
  }
  result.verdict = Verdict::kPass;
  // On a pass the statistic is the spread of the series, for instance 30.5 K for boiling points
  // from 353.25 to 383.75 K; on a failure it is the offending value.
  result.statistic = *most - *least;
  return result;
}

}  // namespace morvex::inspect
