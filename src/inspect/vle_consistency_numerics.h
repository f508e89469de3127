// The numerical tools of the VLE consistency tests, open to their unit
// tests: a least-squares solver, a root finder for increasing functions,
// polynomial fits integrated over the composition range and the point test's
// fit of the excess Gibbs energy.
#ifndef MORVEX_INSPECT_VLE_CONSISTENCY_NUMERICS_H_
#define MORVEX_INSPECT_VLE_CONSISTENCY_NUMERICS_H_

#include <functional>
#include <optional>
#include <vector>

#include "inspect/assessment.h"

namespace morvex::inspect::vle {

// The x minimising |A x - b| for the rows of A (at least as many as
// unknowns), by Householder QR; nothing where the columns are dependent.
std::optional<std::vector<double>> LeastSquares(std::vector<std::vector<double>> rows,
                                                std::vector<double> rhs);

// The root of f, increasing where it is defined, searched outwards from
// `start` within [lowest, highest]; nothing where f is undefined on the way
// or keeps its sign.
std::optional<double> RootOfIncreasing(const std::function<std::optional<double>(double)>& f,
                                       double start, double lowest, double highest);

// The least-squares polynomial of the given degree, coefficients from the
// constant term up; empty where the points do not determine it.
std::vector<double> PolynomialFit(const std::vector<double>& x, const std::vector<double>& y,
                                  int degree);
double Polynomial(const std::vector<double>& coefficients, double x);

struct AreaIntegrals {
  double signed_area = 0;    // ∫ f dx over the interval
  double absolute_area = 0;  // ∫ |f| dx over the interval
};
AreaIntegrals IntegrateOver(const std::vector<double>& coefficients, double from, double to);

// The coefficients a_k of the point test's fit, GE/RT = x1 x2 Σ a_k (x1 - x2)^k,
// least squares on the series' P (isothermal) or T (isobaric); nothing where
// the activity-coefficient tests do not apply or the fit fails.
std::optional<std::vector<double>> ExcessGibbsEnergyFit(const VleSeries& series);

}  // namespace morvex::inspect::vle

#endif  // MORVEX_INSPECT_VLE_CONSISTENCY_NUMERICS_H_
