// The thermodynamic consistency tests of a binary VLE series: activity
// coefficients from modified Raoult's law (ideal vapour, no Poynting factor),
// the pure components' end points, the Redlich-Kister area test, the
// Herington test, a Fredenslund point test on a Redlich-Kister fit of the
// excess Gibbs energy and the infinite-dilution test. The few numerical
// tools they need (a least-squares solver, a bracketed root finder) are
// here too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspect/assessment.h"
#include "inspect/vle_consistency_numerics.h"

namespace morvex::inspect {
namespace vle {

// Solves rows · a = rhs for the a with the smallest sum of squared residuals. Both arguments are
// taken by value because the reflections overwrite them in place. The answer is nullopt, never a
// partial vector, for empty or ragged rows, fewer equations than unknowns, dependent columns or a
// non-finite result, and the callers treat that as "no fit".
std::optional<std::vector<double>> LeastSquares(std::vector<std::vector<double>> rows,
                                                std::vector<double> rhs) {
  // Householder QR on the rows (m equations, n unknowns, m >= n).
  const size_t m = rows.size();
  if (m == 0 || rhs.size() != m) return std::nullopt;
  const size_t n = rows[0].size();
  if (n == 0 || m < n) return std::nullopt;
  double largest = 0;
  for (const auto& row : rows) {
    if (row.size() != n) return std::nullopt;
    for (double v : row) largest = std::max(largest, std::fabs(v));
  }
  // An infinite cell or an all-zero matrix stops here. A NaN cell does not, since std::max keeps
  // its first argument when the second is NaN; it spreads through the reflections instead and is
  // caught by the isfinite check of the back substitution.
  if (!(largest > 0) || !std::isfinite(largest)) return std::nullopt;
  std::vector<double> diagonal(n);
  for (size_t k = 0; k < n; ++k) {
    double norm = 0;
    for (size_t i = k; i < m; ++i) norm += rows[i][k] * rows[i][k];
    norm = std::sqrt(norm);
    // A column that is (numerically) a combination of those before it: the
    // problem has no unique solution.
    if (norm <= 1e-12 * largest) return std::nullopt;
    // Alpha takes the sign opposite to the pivot, so that the subtraction below adds magnitudes
    // and loses no digits. For the column (3, 4) the norm is 5, alpha is -5 and v = (8, 4) with vv
    // = 80; reflecting the column gives dot = 40, factor = 1 and (3, 4) - (8, 4) = (-5, 0).
    const double alpha = rows[k][k] > 0 ? -norm : norm;
    // v = column - alpha e_k, kept in the column itself.
    rows[k][k] -= alpha;
    double vv = 0;
    for (size_t i = k; i < m; ++i) vv += rows[i][k] * rows[i][k];
    // Only the columns to the right are reflected. Column k itself holds v from here on, and its
    // true result is alpha on the diagonal with zeros below.
    for (size_t j = k + 1; j < n; ++j) {
      double dot = 0;
      for (size_t i = k; i < m; ++i) dot += rows[i][k] * rows[i][j];
      const double factor = 2 * dot / vv;
      for (size_t i = k; i < m; ++i) rows[i][j] -= factor * rows[i][k];
    }
    // The right-hand side gets the same reflection while v is at hand, so the orthogonal factor
    // never has to be stored.
    double dot = 0;
    for (size_t i = k; i < m; ++i) dot += rows[i][k] * rhs[i];
    const double factor = 2 * dot / vv;
    for (size_t i = k; i < m; ++i) rhs[i] -= factor * rows[i][k];
    // The diagonal of the triangular factor is kept apart because rows[k][k] now holds the first
    // element of v. Dividing by rows[k][k] in the back substitution would give wrong coefficients.
    diagonal[k] = alpha;
  }
  std::vector<double> solution(n);
  // Back substitution from the last unknown up. The test k-- > 0 lets an unsigned index run down
  // to 0 without wrapping. The entries of rhs from n on are what the fit cannot explain and are
  // not read.
  for (size_t k = n; k-- > 0;) {
    double sum = rhs[k];
    for (size_t j = k + 1; j < n; ++j) sum -= rows[k][j] * solution[j];
    solution[k] = sum / diagonal[k];
    if (!std::isfinite(solution[k])) return std::nullopt;
  }
  return solution;
}

// Finds the zero of an increasing f in two phases: bracket it from the start value, then narrow
// the bracket. The sign of f(start) alone decides the direction of the search, so a decreasing f
// would be searched the wrong way. If f returns nullopt or a non-finite value at a trial point,
// the whole search gives up.
std::optional<double> RootOfIncreasing(const std::function<std::optional<double>(double)>& f,
                                       double start, double lowest, double highest) {
  // A bracket [low, high] with f(low) < 0 < f(high), grown from the start in
  // doubling steps. Downwards, the first value below zero closes it, so that
  // a pole below the root (as Antoine's at t = -C) is never bracketed.
  start = std::clamp(start, lowest, highest);
  const std::optional<double> at_start = f(start);
  if (!at_start || !std::isfinite(*at_start)) return std::nullopt;
  if (*at_start == 0) return start;
  double low = start, high = start, f_low = *at_start, f_high = *at_start;
  const bool upwards = *at_start < 0;
  // The step is measured from the start, not from the last trial: from 300 upwards the trials are
  // 301, 302, 304, 308 and so on, cut off at the limit.
  for (double step = 1;; step *= 2) {
    const double next = upwards ? std::min(start + step, highest) : std::max(start - step, lowest);
    const std::optional<double> value = f(next);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (upwards) {
      // The old upper end becomes the lower one, so the bracket covers only the last stretch. With
      // a start of 300 and a root at 306 the search ends with [304, 308].
      low = high, f_low = f_high, high = next, f_high = *value;
      if (f_high >= 0) break;
      if (next == highest) return std::nullopt;
    } else {
      high = low, f_high = f_low, low = next, f_low = *value;
      if (f_low <= 0) break;
      if (next == lowest) return std::nullopt;
    }
  }
  // An exact zero at either end is returned at once. After these two lines f_low < 0 < f_high
  // holds strictly, which keeps the divisor f_high - f_low in the loop below above zero.
  if (f_low == 0) return low;
  if (f_high == 0) return high;
  // Illinois false position, safe inside the bracket.
  int side = 0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    // The zero of the straight line through both ends. With f(0) = -1 and f(4) = 3 this gives x =
    // (0·3 + 4·1) / 4 = 1.
    const double x = (low * f_high - high * f_low) / (f_high - f_low);
    const std::optional<double> value = f(x);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // The width tolerance is relative for large x and absolute below 1: at about 300 K the bracket
    // must shrink to 3e-10 K, unless f hits zero exactly first.
    if (*value == 0 || high - low <= 1e-12 * std::max(1.0, std::fabs(x))) return x;
    if (*value < 0) {
      low = x, f_low = *value;
      // When the low end moves twice running, the high end is stuck. Halving its stored value, not
      // its position, pulls the next x towards it, so that the stuck end moves too. The other
      // branch does the same for a stuck low end.
      if (side == -1) f_high /= 2;
      side = -1;
    } else {
      high = x, f_high = *value;
      if (side == 1) f_low /= 2;
      side = 1;
    }
  }
  return (low + high) / 2;
}

// Returns the coefficients with the constant term first, as Polynomial and IntegrateOver expect
// them. An empty vector means no unique fit, which happens with fewer distinct x than
// coefficients; callers must test for it, because Polynomial would evaluate an empty vector as 0.
std::vector<double> PolynomialFit(const std::vector<double>& x, const std::vector<double>& y,
                                  int degree) {
  std::vector<std::vector<double>> rows;
  rows.reserve(x.size());
  for (double xi : x) {
    std::vector<double> row(static_cast<size_t>(degree) + 1);
    double power = 1;
    // One row holds the powers of a single x: for x = 2 and degree 3 it is 1, 2, 4, 8.
    for (double& cell : row) cell = power, power *= xi;
    rows.push_back(std::move(row));
  }
  return LeastSquares(std::move(rows), y).value_or(std::vector<double>{});
}

double Polynomial(const std::vector<double>& coefficients, double x) {
  double sum = 0;
  // Horner's scheme from the highest power down. For coefficients {1, 2, 3} at x = 2 the sum runs
  // 3, 3·2 + 2 = 8, 8·2 + 1 = 17.
  for (size_t k = coefficients.size(); k-- > 0;) sum = sum * x + coefficients[k];
  return sum;
}

// Expects from <= to. The same pieces serve both areas: for f = x over [-1, 2] the cut falls at 0
// and the pieces are -0.5 and 2, so the signed area is 1.5 and the absolute area 2.5.
AreaIntegrals IntegrateOver(const std::vector<double>& coefficients, double from, double to) {
  // The antiderivative, exact; |f| integrated piece by piece between the
  // polynomial's roots in [from, to], each found from a sign change on a fine
  // grid and narrowed by bisection.
  std::vector<double> antiderivative(coefficients.size() + 1);
  // Element 0 stays 0: the constant of integration cancels in each difference taken below.
  for (size_t k = 0; k < coefficients.size(); ++k) {
    antiderivative[k + 1] = coefficients[k] / static_cast<double>(k + 1);
  }
  std::vector<double> cuts{from};
  constexpr int kGrid = 1000;
  const double step_width = (to - from) / kGrid;
  double previous = Polynomial(coefficients, from);
  for (int i = 1; i <= kGrid; ++i) {
    // The last grid point is set to the upper limit itself, since from + step_width · 1000 may
    // miss it by rounding.
    const double x = i == kGrid ? to : from + step_width * i;
    const double value = Polynomial(coefficients, x);
    if ((previous < 0) != (value < 0) && previous != 0) {
      double low = from + step_width * (i - 1), high = x;
      // The low end keeps the sign that f had at the start of the cell. Sixty halvings shrink a
      // cell by a factor of about 1e18, beyond what a double resolves at ordinary magnitudes.
      for (int step = 0; step < 60; ++step) {
        const double middle = (low + high) / 2;
        ((Polynomial(coefficients, middle) < 0) == (previous < 0) ? low : high) = middle;
      }
      cuts.push_back((low + high) / 2);
    }
    previous = value;
  }
  cuts.push_back(to);
  AreaIntegrals result;
  for (size_t i = 1; i < cuts.size(); ++i) {
    const double piece =
        Polynomial(antiderivative, cuts[i]) - Polynomial(antiderivative, cuts[i - 1]);
    result.signed_area += piece;
    result.absolute_area += std::fabs(piece);
  }
  return result;
}

}  // namespace vle

namespace {

using vle::AreaIntegrals;
using vle::IntegrateOver;
using vle::LeastSquares;
using vle::PolynomialFit;
using vle::RootOfIncreasing;

// ---------------------------------------------------------------------------
// Thresholds, criteria and their sources

// Modified Raoult's law takes the vapour as an ideal gas and neglects the
// Poynting factor: within about 1 % at a few bar for ordinary liquids.
constexpr double kHighestPressurePa = 500e3;
// Fewer interior points leave a three-term fit without residuals to judge.
constexpr size_t kFewestInteriorPoints = 5;
// Where |ln γ| stays below this everywhere, ∫|ln(γ1/γ2)| dx1 is of the size
// of the data's rounding and the area ratio is noise.
constexpr double kNearIdealLnGamma = 0.02;
// An end point is extrapolated from points with at most this much of the
// other component, where the solvent follows Raoult's law closely.
constexpr double kDiluteSideFraction = 0.2;
constexpr double kEndPointKelvin = 0.5;
constexpr double kEndPointPercent = 0.5;
constexpr double kAreaIsobaricPercent = 10;
constexpr double kAreaIsothermalPercent = 2;
constexpr double kHeringtonLimit = 10;
constexpr double kMeanVapourDeviation = 0.01;
// Shared by the infinite-dilution test, which compares values of ln γ∞, and the ACT comparison,
// which compares γ∞ itself. A change moves both verdicts.
constexpr double kInfiniteDilutionPercent = 30;

constexpr const char* kEndPointTest = "pure-component end points";
constexpr const char* kAreaTest = "Redlich-Kister area test";
constexpr const char* kHeringtonTest = "Herington test";
constexpr const char* kPointTest = "point test (Fredenslund)";
constexpr const char* kInfiniteDilutionTest = "infinite-dilution test";

constexpr const char* kKang = "Kang et al., J. Chem. Eng. Data 55 (2010) 3631";
constexpr const char* kRedlichKister =
    "Redlich and Kister, Ind. Eng. Chem. 40 (1948) 345; criteria as reviewed by Wisniak et al., "
    "J. Chem. Thermodyn. 105 (2017) 385";
constexpr const char* kHerington =
    "Herington, J. Inst. Petrol. 37 (1951) 457; Wisniak et al., J. Chem. Thermodyn. 105 (2017) "
    "385";
constexpr const char* kFredenslund =
    "Fredenslund, Gmehling and Rasmussen, Vapor-Liquid Equilibria Using UNIFAC (1977); Van Ness, "
    "Byer and Gibbs, AIChE J. 19 (1973) 238";

std::string Fixed(double value, int decimals) {
  char text[64];
  // Negative zero compares equal to 0 and is replaced, so that it prints without a minus sign.
  // snprintf cuts off text that would overrun the buffer.
  std::snprintf(text, sizeof text, "%.*f", decimals, value == 0 ? 0.0 : value);
  return text;
}

std::string Points(size_t count) {
  return std::to_string(count) + (count == 1 ? " point" : " points");
}

// Starts a result with its labels only. The verdict, statistic and reason are filled in by the
// test that calls it, and each path through a test sets the verdict before returning.
TestResult Result(const char* test, std::string criterion, const char* source) {
  TestResult result;
  result.test = test;
  result.criterion = std::move(criterion);
  result.source = source;
  return result;
}

// Works on a copy and changes only the verdict and the reason, so a statistic or text gathered
// before the test gave up stays in the report. EndPointTest relies on this when one end could be
// compared and the other could not.
TestResult NotApplicable(TestResult result, std::string reason) {
  result.verdict = Verdict::kNotApplicable;
  result.reason = std::move(reason);
  return result;
}

using VapourPressure = std::function<std::optional<double>(double kelvin)>;

// The single gate to a vapour-pressure function. An empty function, no value, zero, a negative
// number, NaN and infinity all become nullopt, so callers may divide by the result or take its
// logarithm without further checks.
std::optional<double> Evaluate(const VapourPressure& vapour_pressure, double kelvin) {
  if (!vapour_pressure) return std::nullopt;
  const std::optional<double> pa = vapour_pressure(kelvin);
  if (!pa || !(*pa > 0) || !std::isfinite(*pa)) return std::nullopt;
  return pa;
}

// The temperature at which the component's vapour pressure is `pascal`.
std::optional<double> BoilingTemperature(const VapourPressure& vapour_pressure, double pascal,
                                         double start) {
  // The equation is solved in ln P because vapour pressure grows roughly exponentially with
  // temperature: its logarithm is much closer to a straight line, which suits the false-position
  // steps of RootOfIncreasing.
  const double log_p = std::log(pascal);
  return RootOfIncreasing(
      [&](double kelvin) -> std::optional<double> {
        const std::optional<double> pa = Evaluate(vapour_pressure, kelvin);
        if (!pa) return std::nullopt;
        return std::log(*pa) - log_p;
      },
      start, 1.0, 10000.0);
}

struct SeriesPoint {
  double x1 = 0, y1 = 0, kelvin = 0, pascal = 0;
};

// The state of point i: its temperature and pressure whatever the kind.
SeriesPoint PointAt(const VleSeries& series, size_t i) {
  // The meaning of the columns depends on the kind: `value` holds T in an isobaric series and P in
  // an isothermal one, and `constant` holds the other. Code that needs both goes through here. The
  // index must be valid in all three columns, which UnusableSeries establishes first.
  const bool isobaric = series.kind == VleSeries::Kind::kIsobaric;
  return {series.x1[i], series.y1[i], isobaric ? series.value[i] : series.constant,
          isobaric ? series.constant : series.value[i]};
}

// A point where both activity coefficients exist, that is 0 < x1 < 1 and 0 < y1 < 1. The
// saturation pressures are kept because an isothermal prediction needs them again at the same T;
// an isobaric one evaluates them afresh at the temperature it finds.
struct InteriorPoint {
  SeriesPoint at;
  double ln_gamma1 = 0, ln_gamma2 = 0;
  double saturation1 = 0, saturation2 = 0;  // Pa at the point's T
};

// What the activity-coefficient tests share: the interior points with both
// activity coefficients, or why there are none to judge.
struct ActivityCoefficients {
  // In the order of the series. Fit::predictions runs parallel to this vector, so the two are
  // indexed together. The vector can be partly filled when `not_applicable` is set, so that string
  // has to be tested first.
  std::vector<InteriorPoint> points;
  size_t skipped = 0;  // 0 < x1 < 1 with y1 at 0 or 1
  // The largest |ln γ| over both components and all points. One clearly non-ideal point is
  // therefore enough to keep a series from counting as near-ideal.
  double largest_ln_gamma = 0;
  std::string not_applicable;  // "" where the tests apply
  std::string basis;           // "over 13 points with 0 < x1 < 1; ..."
};

double HighestPressure(const VleSeries& series) {
  if (series.kind == VleSeries::Kind::kIsobaric) return series.constant;
  double highest = 0;
  for (double pa : series.value) highest = std::max(highest, pa);
  return highest;
}

std::string Kilopascal(double pascal) { return Fixed(pascal / 1000, 3) + " kPa"; }

// The series as the tests can take it, or why they cannot.
std::string UnusableSeries(const VleSeries& series) {
  // The order of the checks matters: equal lengths come before any call of PointAt, which indexes
  // all three columns, and the empty series is turned away before later code takes a mean or the
  // minimum of its values.
  const size_t n = series.x1.size();
  if (series.y1.size() != n || series.value.size() != n) {
    return "the series' x1, y1 and " +
           std::string(series.kind == VleSeries::Kind::kIsobaric ? "T" : "P") +
           " columns differ in length";
  }
  if (n == 0) return "the series has no points";
  if (!(series.constant > 0) || !std::isfinite(series.constant)) {
    return series.kind == VleSeries::Kind::kIsobaric ? "the series' pressure is not above 0"
                                                     : "the series' temperature is not above 0 K";
  }
  for (size_t i = 0; i < n; ++i) {
    const SeriesPoint at = PointAt(series, i);
    const std::string point = "point " + std::to_string(i + 1) + ": ";
    // The ranges are tested in negated form so that NaN, for which every comparison is false, is
    // rejected as well. Exactly 0 and 1 pass: they are the pure ends that EndPointOf looks for.
    if (!(at.x1 >= 0 && at.x1 <= 1) || !(at.y1 >= 0 && at.y1 <= 1)) {
      return point + "x1 or y1 is not a mole fraction within 0 and 1";
    }
    if (!(at.kelvin > 0) || !(at.pascal > 0) || !std::isfinite(at.kelvin) ||
        !std::isfinite(at.pascal)) {
      return point + "the temperature or the pressure is not above 0";
    }
  }
  return "";
}

// Turns the series into the points the activity-coefficient tests work on. The obstacles are
// tested from the general to the particular, and the first one found becomes the reason the
// dependent tests report.
ActivityCoefficients ActivityCoefficientsOf(const VleSeries& series, const std::string& unusable) {
  ActivityCoefficients result;
  if (!unusable.empty()) {
    result.not_applicable = unusable;
    return result;
  }
  const double highest = HighestPressure(series);
  // One point above the limit rules out the whole series, not just that point. Exactly 500 kPa is
  // still accepted.
  if (highest > kHighestPressurePa) {
    result.not_applicable = "the pressure reaches " + Kilopascal(highest) +
                            ", above 500 kPa, where modified Raoult's law (ideal vapour, no "
                            "Poynting factor) does not hold";
    return result;
  }
  for (int component = 1; component <= 2; ++component) {
    if (!(component == 1 ? series.vapour_pressure1 : series.vapour_pressure2)) {
      result.not_applicable =
          "no vapour-pressure constants for component " + std::to_string(component);
      return result;
    }
  }
  for (size_t i = 0; i < series.x1.size(); ++i) {
    const SeriesPoint at = PointAt(series, i);
    if (at.x1 <= 0 || at.x1 >= 1) continue;  // a pure end: no activity coefficient
    // With y1 at 0 or 1 one of the two logarithms below would be of zero. Such a point is counted
    // and left out, and the count is reported in `basis`.
    if (at.y1 <= 0 || at.y1 >= 1) {
      ++result.skipped;
      continue;
    }
    const std::optional<double> p1 = Evaluate(series.vapour_pressure1, at.kelvin);
    const std::optional<double> p2 = Evaluate(series.vapour_pressure2, at.kelvin);
    // Unlike a skipped point, a missing vapour pressure ends the assessment. Dropping the point
    // quietly would narrow the range that the area and the fits are taken over.
    if (!p1 || !p2) {
      result.not_applicable = "no vapour pressure of component " + std::string(p1 ? "2" : "1") +
                              " at " + Fixed(at.kelvin, 2) + " K (point " + std::to_string(i + 1) +
                              ")";
      return result;
    }
    // ln γ = ln(y·P / (x·Psat)) for each component. With x1 = 0.4, y1 = 0.6, P = 100 kPa, Psat1 =
    // 120 kPa and Psat2 = 50 kPa this gives ln(60/48) = 0.223 for component 1 and ln(40/30) =
    // 0.288 for component 2.
    InteriorPoint point{at, std::log(at.y1 * at.pascal / (at.x1 * *p1)),
                        std::log((1 - at.y1) * at.pascal / ((1 - at.x1) * *p2)), *p1, *p2};
    result.largest_ln_gamma =
        std::max({result.largest_ln_gamma, std::fabs(point.ln_gamma1), std::fabs(point.ln_gamma2)});
    result.points.push_back(point);
  }
  result.basis = "over " + Points(result.points.size()) + " with 0 < x1 < 1";
  if (result.skipped > 0) {
    result.basis += "; " + Points(result.skipped) +
                    " with y1 at 0 or 1 skipped, where an activity coefficient is undefined";
  }
  // Counted after the skipping, so a long series with many points at y1 = 0 or 1 can still fall
  // short.
  if (result.points.size() < kFewestInteriorPoints) {
    result.not_applicable = "too few points: " + std::to_string(result.points.size()) +
                            " with 0 < x1 < 1 and 0 < y1 < 1, at least 5 needed";
  }
  return result;
}

std::string NearIdealReason(const ActivityCoefficients& gammas, const char* what) {
  return std::string("near-ideal: ") + what +
         " (max |ln γ| = " + Fixed(gammas.largest_ln_gamma, 4) + ", below 0.02)";
}

bool NearIdeal(const ActivityCoefficients& gammas) {
  return gammas.largest_ln_gamma < kNearIdealLnGamma;
}

// Why a test of the activity coefficients does not apply, "" where it does:
// a series of the other kind (for a test of one kind only), the reasons all
// such tests share, and (where `near_ideal` says what becomes noise) a
// near-ideal system.
std::string Inapplicable(const VleSeries& series, const ActivityCoefficients& gammas,
                         std::optional<VleSeries::Kind> only, const char* near_ideal) {
  // The kind is tested first, so a series of the wrong kind is told that and not that its data
  // fall short. A null `near_ideal` turns off the near-ideal check.
  if (only && series.kind != *only) {
    return *only == VleSeries::Kind::kIsobaric ? "for isobaric series only"
                                               : "for isothermal series only";
  }
  if (!gammas.not_applicable.empty()) return gammas.not_applicable;
  if (near_ideal != nullptr && NearIdeal(gammas)) return NearIdealReason(gammas, near_ideal);
  return "";
}

// ---------------------------------------------------------------------------
// The pure components' end points

struct EndPoint {
  // Left empty when no comparison was possible. In that case `text` holds the cause, and
  // EndPointTest uses it both in the statistic's text and as the reason.
  std::optional<double> deviation;  // K (isobaric) or % (isothermal)
  std::string text;                 // what was compared, or why it could not be
};

// ln γ of the solvent extrapolated to its pure end from the nearest dilute
// points. ln γ of the solvent vanishes there with zero slope (ln γs ~ c·s²
// in the solute's fraction s), so y_s·P/x_s tends to the pure vapour
// pressure far more closely than the series' T or P does: the offset found
// is how far the data's end lies from the directory's vapour pressure.
std::optional<std::pair<double, size_t>> SolventOffset(const VleSeries& series, int solvent) {
  struct Dilute {
    double solute = 0, ln_gamma = 0;
  };
  std::vector<Dilute> dilute;
  const VapourPressure& vapour_pressure =
      solvent == 1 ? series.vapour_pressure1 : series.vapour_pressure2;
  for (size_t i = 0; i < series.x1.size(); ++i) {
    const SeriesPoint at = PointAt(series, i);
    const double x = solvent == 1 ? at.x1 : 1 - at.x1;
    const double y = solvent == 1 ? at.y1 : 1 - at.y1;
    // Keeps the points with a solvent fraction from 0.8 up to, but not including, 1. A pure point
    // is excluded because it would be the end itself, and y must be above 0 for the logarithm.
    if (x <= 0 || x >= 1 || y <= 0 || 1 - x > kDiluteSideFraction) continue;
    const std::optional<double> saturation = Evaluate(vapour_pressure, at.kelvin);
    if (!saturation) continue;
    dilute.push_back({1 - x, std::log(y * at.pascal / (x * *saturation))});
  }
  if (dilute.empty()) return std::nullopt;
  // The series may come in any order, and the extrapolation takes the first two entries as the
  // nearest ones.
  std::sort(dilute.begin(), dilute.end(),
            [](const Dilute& a, const Dilute& b) { return a.solute < b.solute; });
  if (dilute.size() >= 2) {
    // ln γs = a + c·s² through the two nearest points.
    const double s1 = dilute[0].solute * dilute[0].solute;
    const double s2 = dilute[1].solute * dilute[1].solute;
    // Two points at nearly the same solute fraction would divide by a tiny difference and magnify
    // their scatter. Fractions 0.05 and 0.10 give s² = 0.0025 and 0.01 and are used, with weights
    // 4/3 and -1/3. Fractions 0.097 and 0.10 differ by 0.0006 in s², below 0.001, so the nearest
    // point's ln γ is taken alone. Replicates at one fraction are caught the same way.
    if (s2 - s1 > 0.1 * s2) {
      return std::pair{(dilute[0].ln_gamma * s2 - dilute[1].ln_gamma * s1) / (s2 - s1), size_t{2}};
    }
  }
  return std::pair{dilute[0].ln_gamma, size_t{1}};
}

// Compares one end of the series with the pure component's vapour pressure. A measured pure point
// is preferred, and the extrapolation from dilute points is used only where there is none. The
// caller must already have ruled out an unusable series.
EndPoint EndPointOf(const VleSeries& series, int component) {
  const double pure_x1 = component == 1 ? 1.0 : 0.0;
  const std::string where = "x1 = " + std::string(component == 1 ? "1" : "0");
  const VapourPressure& vapour_pressure =
      component == 1 ? series.vapour_pressure1 : series.vapour_pressure2;
  const std::string name = "component " + std::to_string(component);
  if (!vapour_pressure) return {std::nullopt, where + ": no vapour-pressure constants for " + name};
  std::optional<size_t> measured;
  for (size_t i = 0; i < series.x1.size() && !measured; ++i) {
    // The equality is exact on purpose: a point at x1 = 0.9999 still contains solute and belongs
    // to the extrapolation. Where a pure end was measured more than once, the first such point
    // counts.
    if (series.x1[i] == pure_x1) measured = i;
  }
  std::optional<std::pair<double, size_t>> offset;
  if (!measured) {
    // The pressure limit applies only to the extrapolated end, which rests on Raoult's law. A
    // measured pure point is compared directly at any pressure.
    if (HighestPressure(series) > kHighestPressurePa) {
      return {std::nullopt, where +
                                ": not measured, and above 500 kPa it cannot be extrapolated "
                                "through Raoult's law"};
    }
    offset = SolventOffset(series, component);
    if (!offset) {
      return {std::nullopt, where + ": not measured, and no point with x" +
                                std::to_string(component) + " >= 0.8 to extrapolate from"};
    }
  }
  // The offset is dereferenced only without a measured point, and by then the returns above have
  // made sure it has a value.
  const std::string how =
      measured ? " (measured)" : " (extrapolated from the nearest " + Points(offset->second) + ")";
  if (series.kind == VleSeries::Kind::kIsobaric) {
    // The pure boiling temperature at the series' pressure, against the
    // series' end; an extrapolated end is where γs·Psat(T) = P.
    double start = 0;
    // The mean temperature of the series is only a starting guess. Being close to the boiling
    // point keeps the search for a bracket short and away from temperatures where the
    // vapour-pressure function may have no value.
    for (double kelvin : series.value) start += kelvin / static_cast<double>(series.value.size());
    const std::optional<double> boiling =
        BoilingTemperature(vapour_pressure, series.constant, start);
    if (!boiling) {
      return {std::nullopt, where + ": the vapour pressure of " + name + " does not reach " +
                                Kilopascal(series.constant)};
    }
    // With γs = exp(offset), the condition γs·Psat(T) = P becomes Psat(T) = P·exp(-offset). An
    // offset of 0.01 at 100 kPa asks for the temperature at which Psat is 99.0 kPa, slightly below
    // the boiling point, so ΔT comes out negative.
    const std::optional<double> end =
        measured ? std::optional<double>(series.value[*measured])
                 : BoilingTemperature(vapour_pressure, series.constant * std::exp(-offset->first),
                                      *boiling);
    if (!end) return {std::nullopt, where + ": the extrapolated end has no temperature"};
    return {*end - *boiling, where + ": T = " + Fixed(*end, 2) + " K" + how + " against " +
                                 Fixed(*boiling, 2) + " K, ΔT = " + Fixed(*end - *boiling, 2) +
                                 " K"};
  }
  const std::optional<double> saturation = Evaluate(vapour_pressure, series.constant);
  if (!saturation) {
    return {std::nullopt,
            where + ": no vapour pressure of " + name + " at " + Fixed(series.constant, 2) + " K"};
  }
  // At constant T the offset turns directly into a pressure: an offset of 0.01 puts the end 1.005
  // % above Psat, which is more than the 0.5 % allowed.
  const double end = measured ? series.value[*measured] : *saturation * std::exp(offset->first);
  const double percent = 100 * (end - *saturation) / *saturation;
  return {percent, where + ": P = " + Kilopascal(end) + how + " against " +
                       Kilopascal(*saturation) + ", ΔP/P = " + Fixed(percent, 2) + " %"};
}

TestResult EndPointTest(const VleSeries& series, const std::string& unusable) {
  const bool isobaric = series.kind == VleSeries::Kind::kIsobaric;
  TestResult result = Result(kEndPointTest,
                             isobaric ? "|ΔT| <= 0.5 K at both ends (isobaric)"
                                      : "|ΔP/P| <= 0.5 % at both ends (isothermal)",
                             kKang);
  if (!unusable.empty()) return NotApplicable(result, unusable);
  const double tolerance = isobaric ? kEndPointKelvin : kEndPointPercent;
  // Both ends are evaluated before any verdict, so that the text names both even when the first
  // one fails.
  const EndPoint ends[] = {EndPointOf(series, 1), EndPointOf(series, 2)};
  std::string failed, missing;
  double largest = 0;
  for (const EndPoint& end : ends) {
    if (!result.statistic_text.empty()) result.statistic_text += "; ";
    result.statistic_text += end.text;
    if (!end.deviation) {
      missing += (missing.empty() ? "" : "; ") + end.text;
      continue;
    }
    largest = std::max(largest, std::fabs(*end.deviation));
    if (std::fabs(*end.deviation) > tolerance) {
      failed += (failed.empty() ? "" : "; ") + end.text;
    }
  }
  // The statistic is set only if at least one end was compared; a 0 here would otherwise read as
  // perfect agreement.
  if (ends[0].deviation || ends[1].deviation) result.statistic = largest;
  // A failure at one end outweighs a missing comparison at the other, since the disagreement
  // stands whatever the other end would show. A pass needs both ends compared and within
  // tolerance.
  if (!failed.empty()) {
    result.verdict = Verdict::kFail;
    result.reason =
        "the series' end disagrees with the pure component's vapour pressure: " + failed +
        (isobaric ? " (above 0.5 K)" : " (above 0.5 %)");
    return result;
  }
  if (!missing.empty()) return NotApplicable(result, missing);
  result.verdict = Verdict::kPass;
  return result;
}

// ---------------------------------------------------------------------------
// The Redlich-Kister area test and Herington's

struct Area {
  double percent = 0;
  std::string text;
};

// D = 100 |∫ f dx1| / ∫ |f| dx1 with f = ln(γ1/γ2), both integrals of a
// least-squares cubic of f in x1 taken over the measured range of x1: a fit
// carried past the last point measured towards a pure end only adds its own
// error to a statistic of a few per cent.
std::optional<Area> AreaOf(const ActivityCoefficients& gammas) {
  std::vector<double> x, f;
  for (const InteriorPoint& point : gammas.points) {
    x.push_back(point.at.x1);
    f.push_back(point.ln_gamma1 - point.ln_gamma2);
  }
  // Empty when the points have fewer than four distinct x1, for instance a series made up largely
  // of replicates.
  const std::vector<double> cubic = PolynomialFit(x, f, 3);
  if (cubic.empty()) return std::nullopt;
  const auto [low, high] = std::minmax_element(x.begin(), x.end());
  const AreaIntegrals integrals = IntegrateOver(cubic, *low, *high);
  if (!(integrals.absolute_area > 0)) return std::nullopt;
  // D runs from 0, where the areas above and below zero cancel, to 100, where f keeps one sign.
  // Areas of 0.12 above and 0.10 below give 100 · 0.02 / 0.22 = 9.09 %, which passes the isobaric
  // limit of 10 and fails the isothermal limit of 2.
  const double percent = 100 * std::fabs(integrals.signed_area) / integrals.absolute_area;
  return Area{percent, "D = " + Fixed(percent, 2) +
                           " % (a least-squares cubic of ln(γ1/γ2) in x1 " + gammas.basis +
                           ", integrated over the measured x1 = " + Fixed(*low, 4) + " to " +
                           Fixed(*high, 4) + ")"};
}

TestResult AreaTest(const VleSeries& series, const ActivityCoefficients& gammas,
                    const std::optional<Area>& area) {
  const bool isobaric = series.kind == VleSeries::Kind::kIsobaric;
  TestResult result = Result(kAreaTest, isobaric ? "D <= 10 % (isobaric)" : "D <= 2 % (isothermal)",
                             kRedlichKister);
  // This must come before the look at `area`: AssessVleSeries leaves the area empty when the
  // coefficients are not applicable, and the more specific reason should be the one reported.
  const std::string reason =
      Inapplicable(series, gammas, std::nullopt, "the area statistic is noise");
  if (!reason.empty()) return NotApplicable(result, reason);
  if (!area) {
    return NotApplicable(result, "ln(γ1/γ2) has no least-squares cubic or no area " + gammas.basis);
  }
  result.statistic = area->percent;
  result.statistic_text = area->text;
  const double limit = isobaric ? kAreaIsobaricPercent : kAreaIsothermalPercent;
  if (area->percent > limit) {
    result.verdict = Verdict::kFail;
    result.reason = "the areas of ln(γ1/γ2) above and below zero differ by " +
                    Fixed(area->percent, 2) + " % of their sum, more than " + Fixed(limit, 0) +
                    " %";
  } else {
    result.verdict = Verdict::kPass;
  }
  return result;
}

TestResult HeringtonTest(const VleSeries& series, const ActivityCoefficients& gammas,
                         const std::optional<Area>& area) {
  TestResult result = Result(kHeringtonTest, "|D - J| <= 10 (advisory)", kHerington);
  const std::string reason =
      Inapplicable(series, gammas, VleSeries::Kind::kIsobaric, "the area statistic is noise");
  if (!reason.empty()) return NotApplicable(result, reason);
  if (!area) return NotApplicable(result, "the area statistic D could not be taken");
  // The extremes are taken over the whole series, pure ends included, while D rests on the
  // interior points alone.
  const auto [lowest, highest] = std::minmax_element(series.value.begin(), series.value.end());
  // J needs absolute temperatures, which UnusableSeries has checked to be above 0. From 350 K to
  // 385 K it is 150 · 35 / 350 = 15, so D = 8 gives |D - J| = 7 and passes, while D = 27 gives 12
  // and fails. The difference counts in both directions.
  const double j = 150 * (*highest - *lowest) / *lowest;
  const double difference = std::fabs(area->percent - j);
  result.statistic = difference;
  result.statistic_text = "|D - J| = " + Fixed(difference, 2) +
                          " with D = " + Fixed(area->percent, 2) +
                          " %, J = 150 (Tmax - Tmin)/Tmin = " + Fixed(j, 2) + " (T from " +
                          Fixed(*lowest, 2) + " to " + Fixed(*highest, 2) + " K)";
  if (difference > kHeringtonLimit) {
    result.verdict = Verdict::kFail;
    result.reason = "advisory: |D - J| = " + Fixed(difference, 2) +
                    " is above 10; J is an empirical estimate of the excess enthalpy's share";
  } else {
    result.verdict = Verdict::kPass;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The point test: a Redlich-Kister fit of GE/RT on the series' P or T alone,
// whose predicted y1 the measured y1 must follow.

struct ModelGammas {
  double ln_gamma1 = 0, ln_gamma2 = 0;
};

// GE/RT = x1 x2 Σ a_k (x1 - x2)^k, and ln γi from it by the Gibbs-Duhem
// equation: ln γ1 = g + x2 g', ln γ2 = g - x1 g'.
ModelGammas RedlichKister(const std::vector<double>& a, double x1) {
  const double x2 = 1 - x1, z = x1 - x2;
  double sum = 0, slope = 0;
  for (size_t k = a.size(); k-- > 0;) {
    // Horner's scheme for the sum and its derivative with respect to z together. The slope must be
    // updated first, because it needs the sum from before this step.
    slope = slope * z + sum;
    sum = sum * z + a[k];
  }
  const double g = x1 * x2 * sum;
  // The product rule in x1: x1·x2 has the derivative x2 - x1, and the factor 2 is dz/dx1. For a =
  // {1, 0.5} at x1 = 0.75, z is 0.5, the sum 1.25 and the slope 0.5, so g = 0.2344 and dg =
  // -0.4375. That gives ln γ1 = 0.125 and ln γ2 = 0.5625.
  const double dg = (x2 - x1) * sum + x1 * x2 * 2 * slope;
  return {g + x2 * dg, g - x1 * dg};
}

struct Prediction {
  double y1 = 0, residual = 0;  // residual: ΔP/P (isothermal) or ΔT in K (isobaric)
};

// Computes what the model gives at the point's x1 without using the measured y1, which is what
// lets PointTest use y1 as an independent check. The residual is predicted minus measured.
std::optional<Prediction> Predict(const VleSeries& series, const InteriorPoint& point,
                                  const std::vector<double>& a) {
  const ModelGammas model = RedlichKister(a, point.at.x1);
  const double x1 = point.at.x1, x2 = 1 - x1;
  const double g1 = std::exp(model.ln_gamma1), g2 = std::exp(model.ln_gamma2);
  // A wild trial step in the fit can overflow the exponential. Returning nullopt makes FitWith
  // reject those coefficients, and the fit then tries a shorter step.
  if (!std::isfinite(g1) || !std::isfinite(g2)) return std::nullopt;
  if (series.kind == VleSeries::Kind::kIsothermal) {
    // At a known temperature no iteration is needed: the pressure is the sum of the two partial
    // pressures, and y1 is the first one's share of it.
    const double p1 = x1 * g1 * point.saturation1, pressure = p1 + x2 * g2 * point.saturation2;
    return Prediction{p1 / pressure, (pressure - point.at.pascal) / point.at.pascal};
  }
  const double log_p = std::log(series.constant);
  // Solves for the temperature at which the two partial pressures add up to the series' pressure.
  // The activity coefficients stay fixed during the search, as the model depends on composition
  // only, so the sum rises with T through the vapour pressures. The measured temperature is the
  // starting guess.
  const std::optional<double> kelvin = RootOfIncreasing(
      [&](double t) -> std::optional<double> {
        const std::optional<double> p1 = Evaluate(series.vapour_pressure1, t);
        const std::optional<double> p2 = Evaluate(series.vapour_pressure2, t);
        if (!p1 || !p2) return std::nullopt;
        return std::log(x1 * g1 * *p1 + x2 * g2 * *p2) - log_p;
      },
      point.at.kelvin, 1.0, 10000.0);
  if (!kelvin) return std::nullopt;
  const std::optional<double> p1 = Evaluate(series.vapour_pressure1, *kelvin);
  if (!p1) return std::nullopt;
  return Prediction{x1 * g1 * *p1 / series.constant, *kelvin - point.at.kelvin};
}

struct Fit {
  std::vector<double> a;
  std::vector<Prediction> predictions;
  double sum_of_squares = 0;
};

// Evaluates one set of coefficients over all interior points. A single point without a prediction
// discards the set, because sums of squares over different numbers of points could not be
// compared.
std::optional<Fit> FitWith(const VleSeries& series, const ActivityCoefficients& gammas,
                           std::vector<double> a) {
  Fit fit{std::move(a), {}, 0};
  for (const InteriorPoint& point : gammas.points) {
    const std::optional<Prediction> prediction = Predict(series, point, fit.a);
    if (!prediction) return std::nullopt;
    fit.predictions.push_back(*prediction);
    fit.sum_of_squares += prediction->residual * prediction->residual;
  }
  return fit;
}

// With the minimum of 5 points, three terms leave two degrees of freedom to judge by; from 8
// points on, a fourth term leaves at least four.
size_t RedlichKisterTerms(size_t points) { return points >= 8 ? 4 : 3; }

// Least squares on P (isothermal) or T (isobaric) as Barker's method: the
// start from a linear fit of the measured GE/RT, then Gauss-Newton steps
// (halved until the sum of squares falls) with a Jacobian by differences.
std::optional<Fit> FitExcessGibbsEnergy(const VleSeries& series,
                                        const ActivityCoefficients& gammas) {
  const size_t terms = RedlichKisterTerms(gammas.points.size());
  std::vector<std::vector<double>> rows;
  std::vector<double> measured;
  for (const InteriorPoint& point : gammas.points) {
    const double x1 = point.at.x1, x2 = 1 - x1, z = x1 - x2;
    std::vector<double> row(terms);
    // The row holds x1·x2·z^k, so the fitted coefficients are directly the a_k that RedlichKister
    // takes. At x1 = 0.75 it begins 0.1875, 0.09375, 0.046875.
    double power = x1 * x2;
    for (double& cell : row) cell = power, power *= z;
    rows.push_back(std::move(row));
    // GE/RT = x1 ln γ1 + x2 ln γ2 contains the measured y1. It serves only to find a starting
    // point; the steps below compare residuals in P or T alone.
    measured.push_back(x1 * point.ln_gamma1 + x2 * point.ln_gamma2);
  }
  const std::optional<std::vector<double>> start = LeastSquares(rows, measured);
  if (!start) return std::nullopt;
  std::optional<Fit> fit = FitWith(series, gammas, *start);
  if (!fit) return std::nullopt;
  constexpr double kStep = 1e-7;
  for (int iteration = 0; iteration < 100; ++iteration) {
    std::vector<std::vector<double>> jacobian(gammas.points.size(), std::vector<double>(terms));
    for (size_t k = 0; k < terms; ++k) {
      std::vector<double> moved = fit->a;
      // The step is absolute, not relative, because a coefficient may be zero. Each of the three
      // or four coefficients costs one more pass over all the points.
      moved[k] += kStep;
      const std::optional<Fit> shifted = FitWith(series, gammas, moved);
      if (!shifted) return std::nullopt;
      for (size_t i = 0; i < gammas.points.size(); ++i) {
        jacobian[i][k] = (shifted->predictions[i].residual - fit->predictions[i].residual) / kStep;
      }
    }
    std::vector<double> negative(gammas.points.size());
    // Gauss-Newton looks for the step with J · step = -residual in the least-squares sense, hence
    // the sign.
    for (size_t i = 0; i < negative.size(); ++i) negative[i] = -fit->predictions[i].residual;
    const std::optional<std::vector<double>> step = LeastSquares(jacobian, negative);
    // A Jacobian with dependent columns offers no further step, but the fit reached so far is
    // still valid and is returned. A failed prediction while the Jacobian is being built, by
    // contrast, gives up the fit altogether.
    if (!step) break;
    bool improved = false;
    // Tries the full step and then halves it down to 1/8192, at most 14 trials. Only a strictly
    // smaller sum of squares is accepted, so the fit never gets worse from one iteration to the
    // next.
    for (double scale = 1; scale > 1e-4 && !improved; scale /= 2) {
      std::vector<double> next = fit->a;
      for (size_t k = 0; k < terms; ++k) next[k] += scale * (*step)[k];
      std::optional<Fit> candidate = FitWith(series, gammas, next);
      if (candidate && candidate->sum_of_squares < fit->sum_of_squares) {
        // The gain has to be taken before the move below replaces the old fit.
        const double gain = fit->sum_of_squares - candidate->sum_of_squares;
        // The relative part stops the iteration when progress becomes negligible. The tiny
        // absolute part does so when the data are matched almost exactly and the sum of squares is
        // close to zero.
        const bool settled = gain <= 1e-10 * fit->sum_of_squares + 1e-30;
        fit = std::move(candidate);
        improved = true;
        if (settled) return fit;
      }
    }
    if (!improved) break;
  }
  return fit;
}

TestResult PointTest(const VleSeries& series, const ActivityCoefficients& gammas,
                     const std::optional<Fit>& fit) {
  const bool isobaric = series.kind == VleSeries::Kind::kIsobaric;
  TestResult result = Result(kPointTest, "mean |Δy1| <= 0.01", kFredenslund);
  // The near-ideal check is left out here: the statistic is an absolute difference in y1, not a
  // ratio of two small numbers, so it keeps its meaning for near-ideal systems.
  if (!gammas.not_applicable.empty()) return NotApplicable(result, gammas.not_applicable);
  if (!fit) {
    return NotApplicable(result, "the Redlich-Kister fit of GE/RT has no solution " + gammas.basis);
  }
  double mean_dy = 0, square_dy = 0, mean_residual = 0, square_log_ratio = 0;
  const double n = static_cast<double>(gammas.points.size());
  for (size_t i = 0; i < gammas.points.size(); ++i) {
    const InteriorPoint& point = gammas.points[i];
    // Measured minus predicted, the opposite sign to the residual. Only absolute values and
    // squares are used below, so the signs never mix.
    const double dy = point.at.y1 - fit->predictions[i].y1;
    mean_dy += std::fabs(dy) / n;
    square_dy += dy * dy / n;
    mean_residual += std::fabs(fit->predictions[i].residual) / n;
    const ModelGammas model = RedlichKister(fit->a, point.at.x1);
    // How far the measured ln(γ1/γ2) lies from the model's. This figure is reported in the text
    // and has no part in the verdict.
    const double d = (point.ln_gamma1 - point.ln_gamma2) - (model.ln_gamma1 - model.ln_gamma2);
    square_log_ratio += d * d / n;
  }
  result.statistic = mean_dy;
  result.statistic_text = "mean |Δy1| = " + Fixed(mean_dy, 4) +
                          ", RMS Δy1 = " + Fixed(std::sqrt(square_dy), 4) +
                          (isobaric ? ", mean |ΔT| = " + Fixed(mean_residual, 3) + " K"
                                    : ", mean |ΔP/P| = " + Fixed(100 * mean_residual, 3) + " %") +
                          ", RMS Δln(γ1/γ2) = " + Fixed(std::sqrt(square_log_ratio), 4) + " (a " +
                          std::to_string(fit->a.size()) + "-term Redlich-Kister GE/RT fitted on " +
                          (isobaric ? "T" : "P") + " " + gammas.basis + ")";
  if (mean_dy > kMeanVapourDeviation) {
    result.verdict = Verdict::kFail;
    result.reason = "the measured y1 departs from the y1 the fitted GE/RT predicts by " +
                    Fixed(mean_dy, 4) + " on average, more than 0.01";
  } else {
    result.verdict = Verdict::kPass;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The infinite-dilution test (isothermal)

// ln γ∞ of component 1 (x1 -> 0) or 2 (x1 -> 1) from the data alone: a
// least-squares line of ln γi / xj² over the points of the dilute half,
// taken to xi = 0 (exact for a two-parameter Margules solution).
std::optional<double> DataInfiniteDilution(const ActivityCoefficients& gammas, int component) {
  std::vector<double> x, v;
  for (const InteriorPoint& point : gammas.points) {
    const double xi = component == 1 ? point.at.x1 : 1 - point.at.x1;
    // Each component uses its own dilute half, and a point at exactly 0.5 serves both. The limit
    // also keeps the divisor (1 - xi)² at 0.25 or more, so the scatter of ln γ is magnified at
    // most four times.
    if (xi > 0.5) continue;
    const double other = 1 - xi;
    x.push_back(xi);
    // For a Margules solution with constants 1 and 1.5 the quotient is 1 + xi: at xi = 0.1, ln γ =
    // 0.891 and 0.891 / 0.81 = 1.1; at xi = 0.3, 0.637 / 0.49 = 1.3. The line through both meets
    // xi = 0 at 1, which is ln γ∞.
    v.push_back((component == 1 ? point.ln_gamma1 : point.ln_gamma2) / (other * other));
  }
  if (x.size() < 2) return std::nullopt;
  const std::vector<double> line = PolynomialFit(x, v, 1);
  if (line.empty()) return std::nullopt;
  // The constant term is the value of the line at xi = 0, where the divisor is 1 and the quotient
  // equals ln γ itself.
  return line[0];
}

TestResult InfiniteDilutionTest(const VleSeries& series, const ActivityCoefficients& gammas,
                                const std::optional<Fit>& fit) {
  TestResult result = Result(kInfiniteDilutionTest, "deviation <= 30 % at both ends", kKang);
  const std::string reason =
      Inapplicable(series, gammas, VleSeries::Kind::kIsothermal, "ln γ∞ is too small to compare");
  if (!reason.empty()) return NotApplicable(result, reason);
  if (!fit) {
    return NotApplicable(result, "the Redlich-Kister fit of GE/RT has no solution " + gammas.basis);
  }
  double largest = 0;
  std::string failed;
  for (int component = 1; component <= 2; ++component) {
    const std::optional<double> data = DataInfiniteDilution(gammas, component);
    const std::string where = component == 1 ? "x1 -> 0" : "x1 -> 1";
    // One end without enough points makes the whole test inapplicable, even if the other end was
    // already compared. The text of the first end then stays in the result.
    if (!data) {
      return NotApplicable(result, "fewer than 2 points with x" + std::to_string(component) +
                                       " <= 0.5 to extrapolate ln γ" + std::to_string(component) +
                                       "∞ from");
    }
    // GE/(x1 x2 RT) = Σ a_k (x1 - x2)^k at x1 - x2 = -1 or +1.
    double limit = 0;
    // At x1 -> 0 the odd terms change sign, at x1 -> 1 they do not. Coefficients {1.2, 0.3, 0.1}
    // give 1.2 - 0.3 + 0.1 = 1.0 for component 1 and 1.6 for component 2.
    for (size_t k = 0; k < fit->a.size(); ++k) {
      limit += fit->a[k] * (component == 1 && k % 2 == 1 ? -1 : 1);
    }
    const double percent = 100 * std::fabs(limit - *data) / std::fabs(*data);
    largest = std::max(largest, percent);
    const std::string text = where + ": GE/(x1 x2 RT) of the fit " + Fixed(limit, 4) +
                             " against ln γ" + std::to_string(component) + "∞ " + Fixed(*data, 4) +
                             " from the data, " + Fixed(percent, 1) + " %";
    result.statistic_text += (component == 1 ? "" : "; ") + text;
    // Written in negated form so that a NaN percentage counts as a failure and does not slip
    // through as a pass.
    if (!(percent <= kInfiniteDilutionPercent)) failed += (failed.empty() ? "" : "; ") + text;
  }
  result.statistic = largest;
  if (!failed.empty()) {
    result.verdict = Verdict::kFail;
    result.reason = "the fit's limit departs from the data's more than 30 %: " + failed;
  } else {
    result.verdict = Verdict::kPass;
  }
  return result;
}

}  // namespace

// Returns the coefficients a_k alone, lowest order first: four from 8 interior points on, three
// below that. An unusable or unsuitable series and a failed fit both give nullopt, without saying
// which.
std::optional<std::vector<double>> vle::ExcessGibbsEnergyFit(const VleSeries& series) {
  const ActivityCoefficients gammas = ActivityCoefficientsOf(series, UnusableSeries(series));
  if (!gammas.not_applicable.empty()) return std::nullopt;
  std::optional<Fit> fit = FitExcessGibbsEnergy(series, gammas);
  if (!fit) return std::nullopt;
  return fit->a;
}

// Returns ln γ∞ of the component together with the temperature it belongs to. That is the series'
// own temperature when isothermal; an isobaric series has a different temperature at each point,
// so one has to be chosen.
std::optional<DiluteEnd> VleDiluteEnd(const VleSeries& series, int component) {
  const ActivityCoefficients gammas = ActivityCoefficientsOf(series, UnusableSeries(series));
  if (!gammas.not_applicable.empty()) return std::nullopt;
  const std::optional<double> ln_gamma = DataInfiniteDilution(gammas, component);
  if (!ln_gamma) return std::nullopt;
  double kelvin = series.constant;
  if (series.kind == VleSeries::Kind::kIsobaric) {
    // The temperature of the measured point nearest the dilute end.
    double dilutest = 2;
    // The starting value of 2 lies above any mole fraction, so the first point is always taken and
    // kelvin never keeps the pressure that `constant` holds in an isobaric series.
    for (const InteriorPoint& point : gammas.points) {
      const double xi = component == 1 ? point.at.x1 : 1 - point.at.x1;
      if (xi < dilutest) dilutest = xi, kelvin = point.at.kelvin;
    }
  }
  return DiluteEnd{*ln_gamma, kelvin};
}

// Compares γ∞ at both ends with values supplied by act_of, each component in turn being the
// solute. Here component1 and component2 are the bank's identifiers, while the loop's 1 and 2 are
// the positions in the series. Unlike InfiniteDilutionTest, one comparable end is enough for a
// verdict.
TestResult CrossBankActTest(
    const VleSeries& series, int64_t component1, int64_t component2,
    const std::function<std::vector<ActValue>(int64_t solute, int64_t solvent)>& act_of) {
  TestResult result =
      Result("activity coefficient at infinite dilution against the ACT bank",
             "|γ∞ - γ∞(ACT)| <= 30 % of γ∞(ACT), the ACT value within 10 K of the dilute end",
             "Kang et al., J. Chem. Eng. Data (2014): VLE and infinite-dilution data of one "
             "system judged together; the 30 % of the infinite-dilution test, Kang et al., "
             "J. Chem. Eng. Data 55 (2010) 3631");
  constexpr double kNearKelvin = 10;
  // Stays negative until an end has been compared, since a true deviation of 0 % must be told
  // apart from no comparison.
  double largest = -1;
  std::string failed;
  std::string why_not;
  for (int component = 1; component <= 2; ++component) {
    const int64_t solute = component == 1 ? component1 : component2;
    const int64_t solvent = component == 1 ? component2 : component1;
    const std::vector<ActValue> values = act_of(solute, solvent);
    const std::string pair =
        "component " + std::to_string(solute) + " in component " + std::to_string(solvent);
    if (values.empty()) {
      why_not += (why_not.empty() ? "" : "; ") + ("the ACT bank holds no value of " + pair);
      continue;
    }
    const std::optional<DiluteEnd> end = VleDiluteEnd(series, component);
    if (!end) {
      why_not += (why_not.empty() ? "" : "; ") + ("the series gives no γ∞ of " + pair +
                                                  " (too few points at its dilute end, "
                                                  "or its activity coefficients cannot be taken)");
      continue;
    }
    const ActValue* nearest = nullptr;
    for (const ActValue& value : values) {
      // Picks the value closest in temperature; on a tie the earlier one stays. The pointer refers
      // into `values`, which lives until the end of this pass of the loop.
      if (nearest == nullptr ||
          std::fabs(value.kelvin - end->kelvin) < std::fabs(nearest->kelvin - end->kelvin)) {
        nearest = &value;
      }
    }
    if (std::fabs(nearest->kelvin - end->kelvin) > kNearKelvin) {
      why_not += (why_not.empty() ? "" : "; ") +
                 ("the ACT bank's values of " + pair + " lie more than 10 K from the series' " +
                  Fixed(end->kelvin, 2) + " K (nearest: set " + std::to_string(nearest->set) +
                  " at " + Fixed(nearest->kelvin, 2) + " K)");
      continue;
    }
    // The comparison is made in γ, not ln γ: 4.8 against 4.0 is a deviation of 20 %, whereas their
    // logarithms differ by only 0.18.
    const double gamma = std::exp(end->ln_gamma);
    const double percent = 100 * std::fabs(gamma - nearest->gamma) / nearest->gamma;
    largest = std::max(largest, percent);
    const std::string text = pair + ": γ∞ " + Fixed(gamma, 3) + " from the series at " +
                             Fixed(end->kelvin, 2) + " K against " + Fixed(nearest->gamma, 3) +
                             " (ACT set " + std::to_string(nearest->set) + ", " +
                             Fixed(nearest->kelvin, 2) + " K), " + Fixed(percent, 1) + " %";
    result.statistic_text += (result.statistic_text.empty() ? "" : "; ") + text;
    if (!(percent <= kInfiniteDilutionPercent)) failed += (failed.empty() ? "" : "; ") + text;
  }
  // The causes collected for the ends left out are reported only when neither end could be
  // compared. Otherwise they are dropped, and the verdict rests on the end that was.
  if (largest < 0) return NotApplicable(result, why_not);
  result.statistic = largest;
  if (!failed.empty()) {
    result.verdict = Verdict::kFail;
    result.reason = "the series and the ACT bank differ by more than 30 %: " + failed;
  } else {
    result.verdict = Verdict::kPass;
  }
  return result;
}

// Runs the five tests and returns their results in a fixed order, one for each test even when it
// does not apply. The area and the fit are computed once, because two tests use each of them.
std::vector<TestResult> AssessVleSeries(const VleSeries& series) {
  const std::string unusable = UnusableSeries(series);
  const ActivityCoefficients gammas = ActivityCoefficientsOf(series, unusable);
  std::optional<Area> area;
  std::optional<Fit> fit;
  // Without usable coefficients both stay empty, and the tests that need them report why.
  // EndPointTest takes only the series, so it can still reach a verdict, for instance with both
  // pure ends measured above 500 kPa.
  if (gammas.not_applicable.empty()) {
    area = AreaOf(gammas);
    fit = FitExcessGibbsEnergy(series, gammas);
  }
  std::vector<TestResult> results;
  results.push_back(EndPointTest(series, unusable));
  results.push_back(AreaTest(series, gammas, area));
  results.push_back(HeringtonTest(series, gammas, area));
  results.push_back(PointTest(series, gammas, fit));
  results.push_back(InfiniteDilutionTest(series, gammas, fit));
  return results;
}

}  // namespace morvex::inspect
