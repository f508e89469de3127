/*
 * Checks one component record for consistency, setting its stored fields against each other and
 * against physical definitions. ComponentFactsOf first decodes the record into ComponentFacts
 * through the profile's roles, with values in SI; AssessComponent then hands those facts to five
 * independent tests. A test starts from a result holding its title, criterion and source, and ends
 * as passed, failed or, when an input it needs is missing, not applicable. The three numeric
 * comparisons share Deviation for their verdict. Nothing is kept between calls, so components can
 * be assessed in any order.
 */
#include "inspect/component_checks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "common/record_layout.h"
#include "directory/component_directory.h"
#include "inspect/assess_text.h"

namespace morvex::inspect {
namespace {

// The standard atomic weights, in g/mol, of the elements organic and
// common inorganic formulas use: IUPAC's table of standard atomic weights
// abridged to five significant figures (Prohaska et al., "Standard atomic
// weights of the elements 2021", Pure Appl. Chem. 94 (2022) 573-600, the
// abridged table). Elements whose weight IUPAC gives as an interval take
// the abridged table's conventional value (H 1.0080, C 12.011, ...).
constexpr std::pair<std::string_view, double> kAtomicWeights[] = {
    {"H", 1.0080},  {"He", 4.0026}, {"Li", 6.94},   {"Be", 9.0122}, {"B", 10.81},   {"C", 12.011},
    {"N", 14.007},  {"O", 15.999},  {"F", 18.998},  {"Ne", 20.180}, {"Na", 22.990}, {"Mg", 24.305},
    {"Al", 26.982}, {"Si", 28.085}, {"P", 30.974},  {"S", 32.06},   {"Cl", 35.45},  {"Ar", 39.95},
    {"K", 39.098},  {"Ca", 40.078}, {"Ti", 47.867}, {"V", 50.942},  {"Cr", 51.996}, {"Mn", 54.938},
    {"Fe", 55.845}, {"Co", 58.933}, {"Ni", 58.693}, {"Cu", 63.546}, {"Zn", 65.38},  {"Ga", 69.723},
    {"Ge", 72.630}, {"As", 74.922}, {"Se", 78.971}, {"Br", 79.904}, {"Kr", 83.798}, {"Rb", 85.468},
    {"Sr", 87.62},  {"Zr", 91.224}, {"Mo", 95.95},  {"Ag", 107.87}, {"Cd", 112.41}, {"In", 114.82},
    {"Sn", 118.71}, {"Sb", 121.76}, {"Te", 127.60}, {"I", 126.90},  {"Xe", 131.29}, {"Cs", 132.91},
    {"Ba", 137.33}, {"W", 183.84},  {"Pt", 195.08}, {"Au", 196.97}, {"Hg", 200.59}, {"Tl", 204.38},
    {"Pb", 207.2},  {"Bi", 208.98}, {"U", 238.03},
};

constexpr std::string_view kAtomicWeightsSource =
    "IUPAC standard atomic weights 2021, abridged (Pure Appl. Chem. 94 (2022) 573)";
constexpr std::string_view kCasSource = "CAS registry number check digit (CAS's published rule)";
constexpr std::string_view kCriticalSource =
    "definition Zc = Pc·Vc/(R·Tc), R = 8.314462618 J/(mol·K)";
constexpr std::string_view kBoilingSource =
    "definition of the normal boiling point: p = 101.325 kPa";
constexpr std::string_view kOrderSource = "phase diagram of a pure substance: Tm < Tb < Tc";

// Tolerances: what real directories keep within. The demo's formulas and
// molar masses agree within 0.01 %, its Zc within 0.3 %, its vapour
// pressures at Tb within 0.4 %.
constexpr double kMolarMassTolerance = 0.001;
// The tolerances are fractions: 0.01 is 1 %. The criterion texts in the tests spell out the same
// limits by hand, so a tolerance changed here needs its text changed there too.
constexpr double kCompressibilityTolerance = 0.01;
constexpr double kBoilingPressureTolerance = 0.02;
constexpr double kGasConstant = 8.314462618;  // J/(mol·K), exact since 2019
constexpr double kStandardPressure = 101325.0;

std::optional<double> AtomicWeight(std::string_view symbol) {
  for (const auto& [name, weight] : kAtomicWeights) {
    if (name == symbol) return weight;
  }
  return std::nullopt;
}

// Reads a formula from `at` up to the ')' that closes it (or the end): the
// sum of its elements' weights times their counts.
std::optional<double> FormulaPart(std::string_view formula, size_t* at, int depth,
                                  std::string* why) {
  // Each call sums one bracket level, and *at is shared by the levels, so a nested call moves its
  // caller forward. For Ca(OH)2 the outer call adds 40.078, the inner one returns 15.999 + 1.0080
  // = 17.007, and the 2 that follows makes 34.014 of it: 74.092 g/mol in all.
  double sum = 0;
  while (*at < formula.size()) {
    const char c = formula[*at];
    double part = 0;
    if (c == ')') {
      if (depth == 0) {
        *why = "a ')' that no '(' opens";
        return std::nullopt;
      }
      // *at stays on the ')' so that the caller, which opened the bracket, steps over it and reads
      // the count behind it.
      return sum;
    }
    if (c == '(') {
      ++*at;
      const std::optional<double> inner = FormulaPart(formula, at, depth + 1, why);
      if (!inner) return std::nullopt;
      if (*at >= formula.size()) {
        *why = "a '(' that no ')' closes";
        return std::nullopt;
      }
      ++*at;  // the ')'
      part = *inner;
    } else if (std::isupper(static_cast<unsigned char>(c))) {
      // A symbol is a capital and every lower-case letter after it, so CO reads as carbon and
      // oxygen but Co as cobalt.
      size_t end = *at + 1;
      while (end < formula.size() && std::islower(static_cast<unsigned char>(formula[end]))) ++end;
      const std::string_view symbol = formula.substr(*at, end - *at);
      const std::optional<double> weight = AtomicWeight(symbol);
      if (!weight) {
        *why = "the element " + std::string(symbol) + " is not in the table of atomic weights";
        return std::nullopt;
      }
      part = *weight;
      *at = end;
    } else {
      *why = std::string("the character '") + c + "' at " + std::to_string(*at + 1) +
             " is no part of a formula";
      return std::nullopt;
    }
    long count = 0;
    // Tells an absent count, which means 1, from a written 0, which adds nothing.
    bool counted = false;
    while (*at < formula.size() && std::isdigit(static_cast<unsigned char>(formula[*at]))) {
      // The cap holds the count at one million however many digits follow, so count * 10 cannot
      // overflow even a 32-bit long.
      count = std::min(count * 10 + (formula[*at] - '0'), 1000000L);
      counted = true;
      ++*at;
    }
    sum += part * static_cast<double>(counted ? count : 1);
  }
  // A nested call that met its ')' has already returned, so arriving here with depth above 0 means
  // the text ran out first.
  if (depth > 0) {
    *why = "a '(' that no ')' closes";
    return std::nullopt;
  }
  return sum;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

const RecordField* StoffField(std::string_view name) {
  for (const RecordField& field : kStoffComponentRecord) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// A relative deviation's verdict: within `tolerance` passes.
TestResult Deviation(TestResult result, double relative, double tolerance, std::string shown) {
  // The statistic keeps its sign to show which side is larger, while the verdict takes the
  // magnitude; a deviation exactly at the tolerance passes. A molar mass of 46.1 g/mol against
  // 46.069 from C2H6O deviates by 0.00067, within 0.001. A NaN fails, since no comparison with it
  // is true.
  result.statistic = relative;
  result.statistic_text = "deviation " + Figures(100 * relative, 3) + " % (" + shown + ")";
  result.verdict = std::abs(relative) <= tolerance ? Verdict::kPass : Verdict::kFail;
  if (result.verdict == Verdict::kFail) {
    result.reason = "off by more than " + Figures(100 * tolerance, 3) + " %";
  }
  return result;
}

TestResult CasTest(const ComponentFacts& facts, bool has_role) {
  TestResult result = Result("CAS registry number check digit",
                             "the check digit equals the weighted sum of the "
                             "other digits modulo 10",
                             kCasSource);
  // An empty cas_number alone cannot tell a profile without this role from a record whose field is
  // blank, so the caller passes has_role to keep the two reasons apart.
  if (!has_role) return NotApplicable(result, std::string(kNoMeaningGiven));
  if (facts.cas_number.empty()) return NotApplicable(result, "no CAS registry number stored");
  const std::string& cas = facts.cas_number;
  // 2 to 7 digits, a hyphen, 2 digits, a hyphen, the check digit.
  const size_t first = cas.find('-');
  // Without a first hyphen the search is skipped, since npos + 1 wraps to 0 and would start again
  // at the front. For 7732-18-5 the hyphens stand at 4 and 7 in a text of 9 characters, which fits
  // the shape.
  const size_t second = first == std::string::npos ? first : cas.find('-', first + 1);
  std::string digits;
  for (char c : cas) {
    if (c != '-') digits += c;
  }
  const bool shaped = first != std::string::npos && first >= 2 && first <= 7 &&
                      second == first + 3 && second + 2 == cas.size();
  const std::optional<int> check =
      shaped ? CasCheckDigit(std::string_view(digits).substr(0, digits.size() - 1)) : std::nullopt;
  // CasCheckDigit has judged the leading characters only, so the last one needs its own test. The
  // missing result is asked for first: that keeps back() from being called on an empty string when
  // the text is all hyphens.
  if (!check || !std::isdigit(static_cast<unsigned char>(digits.back()))) {
    result.verdict = Verdict::kFail;
    result.statistic_text = "\"" + cas + "\"";
    result.reason = "\"" + cas + "\" is no CAS registry number (NNNNNNN-NN-N)";
    return result;
  }
  const int stored = digits.back() - '0';
  result.statistic = *check;
  result.statistic_text =
      "check digit " + std::to_string(stored) + ", computed " + std::to_string(*check);
  result.verdict = stored == *check ? Verdict::kPass : Verdict::kFail;
  if (result.verdict == Verdict::kFail) {
    result.reason = cas + ": the digits give check digit " + std::to_string(*check);
  }
  return result;
}

TestResult MolarMassTest(const ComponentFacts& facts) {
  TestResult result = Result("molar mass against the formula",
                             "|M - M(formula)| <= 0.1 % of M(formula)", kAtomicWeightsSource);
  if (!facts.molar_mass) return NotApplicable(result, "no molar mass stored or no meaning given");
  if (facts.formula.empty()) return NotApplicable(result, "no formula stored or no meaning given");
  std::string why;
  const std::optional<double> computed = FormulaMolarMass(facts.formula, &why);
  // A formula that cannot be read says nothing about the stored mass, so the test becomes not
  // applicable instead of failed, with the parser's reason behind the formula.
  if (!computed) return NotApplicable(result, facts.formula + ": " + why);
  return Deviation(result, *facts.molar_mass / *computed - 1, kMolarMassTolerance,
                   "M = " + Figures(*facts.molar_mass * 1000, 6) + " g/mol, " + facts.formula +
                       " " + Figures(*computed * 1000, 6) + " g/mol");
}

TestResult CompressibilityTest(const ComponentFacts& facts) {
  TestResult result =
      Result("Zc against Pc·Vc/(R·Tc)", "|Zc - Pc·Vc/(R·Tc)| <= 1 % of Zc", kCriticalSource);
  if (!facts.critical_compressibility || !facts.critical_pressure || !facts.critical_volume ||
      !facts.critical_temperature) {
    return NotApplicable(result, "Zc, Pc, Vc and Tc are not all given");
  }
  const double computed = *facts.critical_pressure * *facts.critical_volume /
                          (kGasConstant * *facts.critical_temperature);
  // The stored Zc is the base of the deviation, and ComponentFactsOf leaves out a value stored as
  // 0, which would divide by zero. With Pc = 22.064 MPa, Vc = 55.95 cm3/mol and Tc = 647.096 K the
  // computed value is 0.22945, 0.2 % above a stored 0.229: a pass.
  return Deviation(result, computed / *facts.critical_compressibility - 1,
                   kCompressibilityTolerance,
                   "Zc = " + Figures(*facts.critical_compressibility, 4) +
                       ", Pc·Vc/(R·Tc) = " + Figures(computed, 4));
}

TestResult BoilingPressureTest(const Profile& profile, const ComponentFacts& facts) {
  TestResult result = Result("vapour pressure at the normal boiling point",
                             "|p(Tb) - 101.325 kPa| <= 2 %", kBoilingSource);
  if (!facts.names_vapour_pressure) {
    return NotApplicable(result, "the profile gives no vapour-pressure equation");
  }
  if (!facts.normal_boiling_point) return NotApplicable(result, "no normal boiling point stored");
  const std::optional<double> pressure =
      ComponentVapourPressure(profile, facts, *facts.normal_boiling_point);
  if (!pressure) return NotApplicable(result, "no vapour-pressure constants stored (a gas)");
  // Below the melting point the liquid's curve would be extrapolated into the solid's range, so
  // the comparison is dropped before it can count as a failure. Without a melting point the test
  // goes ahead.
  if (facts.melting_point && *facts.normal_boiling_point <= *facts.melting_point) {
    return NotApplicable(result,
                         "Tb lies below Tm: a sublimation point, which the liquid's vapour-"
                         "pressure constants do not reach");
  }
  return Deviation(result, *pressure / kStandardPressure - 1, kBoilingPressureTolerance,
                   "p(" + Figures(*facts.normal_boiling_point, 5) +
                       " K) = " + Figures(*pressure / 1000, 5) + " kPa");
}

TestResult OrderTest(const ComponentFacts& facts, std::vector<std::string>* warnings) {
  TestResult result = Result("Tm < Tb < Tc", "Tm < Tb < Tc", kOrderSource);
  const auto& tm = facts.melting_point;
  const auto& tb = facts.normal_boiling_point;
  const auto& tc = facts.critical_temperature;
  int given = 0;
  for (const auto* value : {&tm, &tb, &tc}) given += value->has_value() ? 1 : 0;
  if (given < 2) return NotApplicable(result, "fewer than two of Tm, Tb and Tc are given");
  result.statistic_text = std::string("Tm = ") + (tm ? Figures(*tm, 5) + " K" : "-") +
                          ", Tb = " + (tb ? Figures(*tb, 5) + " K" : "-") +
                          ", Tc = " + (tc ? Figures(*tc, 5) + " K" : "-");
  // Tc is tested before the sublimation case, so a Tb at or above Tc fails even when Tb also lies
  // below Tm. Each comparison first asks for both of its values, and equal temperatures count as
  // out of order.
  if ((tb && tc && *tb >= *tc) || (tm && tc && *tm >= *tc)) {
    result.verdict = Verdict::kFail;
    result.reason = "the critical temperature is not the highest of them";
    return result;
  }
  // For carbon dioxide, with Tm near 216.6 K, Tb near 194.7 K and Tc near 304.1 K, the check above
  // finds nothing and this one applies: the result is not applicable, and the warning asks for a
  // look at the substance.
  if (tm && tb && *tb <= *tm) {
    const std::string why =
        "Tb lies below Tm: a substance that sublimes at 101.325 kPa, such as carbon dioxide, "
        "has its sublimation point filed as Tb";
    warnings->push_back("COMPONENT " + std::to_string(facts.number) + " " + facts.name + ": " +
                        why + "; check that this one does");
    return NotApplicable(result, why);
  }
  result.verdict = Verdict::kPass;
  return result;
}

}  // namespace

std::optional<int> CasCheckDigit(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int sum = 0;
  int weight = 1;
  // The weights grow from the right, starting at 1 beside the check digit. 773218 gives 8·1 + 1·2
  // + 2·3 + 3·4 + 7·5 + 7·6 = 105, hence 5, the last digit of 7732-18-5.
  for (auto at = digits.rbegin(); at != digits.rend(); ++at, ++weight) {
    if (!std::isdigit(static_cast<unsigned char>(*at))) return std::nullopt;
    sum += weight * (*at - '0');
  }
  return sum % 10;
}

std::optional<double> FormulaMolarMass(std::string_view formula, std::string* why) {
  if (formula.empty()) {
    *why = "no formula";
    return std::nullopt;
  }
  size_t at = 0;
  // At depth 0 a stray ')' is an error, so a sum comes back only after the whole text has been
  // read. *why is written on failure alone and must point to a string.
  const std::optional<double> grams = FormulaPart(formula, &at, 0, why);
  if (!grams) return std::nullopt;
  return *grams / 1000;
}

ComponentFacts ComponentFactsOf(const Profile& profile, int64_t number,
                                std::span<const std::byte> record) {
  ComponentFacts facts;
  facts.number = number;
  auto text = [&](ComponentRole role) {
    const std::optional<std::string_view> name = profile.ComponentField(role);
    const RecordField* field = name ? StoffField(*name) : nullptr;
    if (field == nullptr || field->type != BinaryType::kText) return std::string();
    return Trimmed(DecodeText(record, *field));
  };
  // Gives the number as decoded, unconverted and with 0 kept: the equation's constants go through
  // here, and for them 0 is not taken as a missing value.
  auto stored = [&](std::string_view name) -> std::optional<double> {
    const RecordField* field = StoffField(name);
    if (field == nullptr || !IsRealType(field->type)) return std::nullopt;
    return DecodeReal(record, *field);
  };
  auto value = [&](ComponentRole role) -> std::optional<double> {
    const std::optional<std::string_view> name = profile.ComponentField(role);
    if (!name) return std::nullopt;
    const RecordField* field = StoffField(*name);
    const std::optional<double> raw = stored(*name);
    // Here 0 does mean missing, and it is sorted out before the conversion, because a unit with an
    // offset could turn it into a plausible temperature: 0 °C would become 273.15 K.
    if (!raw || *raw == 0) return std::nullopt;
    // field cannot be null here, as stored has already found it by the same name. A kF32 value is
    // narrowed back to float so that ToSi receives it in the width the record stores.
    return field->type == BinaryType::kF32
               ? profile.ToSi(ProfileKind::kComponent, *name, std::nullopt,
                              static_cast<float>(*raw))
               : profile.ToSi(ProfileKind::kComponent, *name, std::nullopt, *raw);
  };
  facts.name = text(ComponentRole::kName);
  facts.cas_number = text(ComponentRole::kCasNumber);
  facts.formula = text(ComponentRole::kFormula);
  facts.molar_mass = value(ComponentRole::kMolarMass);
  facts.critical_temperature = value(ComponentRole::kCriticalTemperature);
  facts.critical_pressure = value(ComponentRole::kCriticalPressure);
  facts.critical_compressibility = value(ComponentRole::kCriticalCompressibility);
  facts.critical_volume = value(ComponentRole::kCriticalVolume);
  facts.normal_boiling_point = value(ComponentRole::kNormalBoilingPoint);
  facts.melting_point = value(ComponentRole::kMeltingPoint);
  if (const auto& form = profile.vapour_pressure()) {
    facts.names_vapour_pressure = true;
    const std::optional<double> a = stored(form->a);
    const std::optional<double> b = stored(form->b);
    const std::optional<double> c = stored(form->c);
    if (a && b && c) facts.antoine = std::array<double, 3>{*a, *b, *c};
  }
  return facts;
}

std::optional<double> ComponentVapourPressure(const Profile& profile, const ComponentFacts& facts,
                                              double kelvin) {
  const auto& form = profile.vapour_pressure();
  if (!form || !facts.antoine) return std::nullopt;
  const std::optional<double> pressure = VapourPressurePa(
      *form, (*facts.antoine)[0], (*facts.antoine)[1], (*facts.antoine)[2], kelvin);
  // An infinite or NaN pressure comes back as nothing, so callers never have to compare with one.
  if (!pressure || !std::isfinite(*pressure)) return std::nullopt;
  return pressure;
}

std::vector<TestResult> AssessComponent(const Profile& profile, const ComponentFacts& facts,
                                        std::vector<std::string>* warnings) {
  // The braces evaluate the tests in the order written, which fixes the order of the results.
  // OrderTest alone adds to *warnings.
  return {CasTest(facts, profile.ComponentField(ComponentRole::kCasNumber).has_value()),
          MolarMassTest(facts), CompressibilityTest(facts), BoilingPressureTest(profile, facts),
          OrderTest(facts, warnings)};
}

}  // namespace morvex::inspect
