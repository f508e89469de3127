// The units the profile of quantities may give a stored field, and their
// conversion to SI (K, Pa, J/mol, J/(mol·K), kg/mol, m3/mol, kg/m3, C·m;
// dimensionless values unchanged). Every factor is exact by definition:
//   T/K = t/°C + 273.15         1 bar = 100 kPa      1 atm = 101.325 kPa
//   1 mmHg = 101.325/760 kPa    1 kJ = 1000 J        1 g = 0.001 kg
//   1 m3/kmol = 0.001 m3/mol    1 cm3 = 1e-6 m3      1 D = 1e-21/299792458 C·m
// A unit whose factor is a power of ten (times an integer) and whose offset
// is a decimal converts the shortest decimal that reads back as the stored
// value exactly, so that 78.15 °C becomes the real nearest 351.3 K and 1.005
// kJ/mol the one nearest 1005 J/mol; mmHg and D, whose factors are not
// decimal fractions, are converted in double arithmetic.
#ifndef MORVEX_INSPECT_UNITS_H_
#define MORVEX_INSPECT_UNITS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvex::inspect {

// What a unit measures; the SI unit of each is the one converted to.
enum class Dimension {
  kDimensionless,  // "1": mole fractions, activity coefficients, Zc
  kTemperature,
  kPressure,
  kMolarEnergy,
  kMolarHeatCapacity,
  kMolarMass,
  kMolarVolume,
  kMassDensity,
  kDipoleMoment,
};

// One unit: value_in_SI = value * factor_numerator * 10^factor_exponent /
// factor_denominator + offset_digits * 10^offset_exponent.
struct Unit {
  std::string_view name;   // as a person reads it, UTF-8: "°C", "J/(mol·K)"
  std::string_view ascii;  // the same in ASCII: "degC", "J/(mol K)"
  Dimension dimension;
  int64_t factor_numerator = 1;
  int factor_exponent = 0;
  int64_t factor_denominator = 1;
  int64_t offset_digits = 0;
  int offset_exponent = 0;

  bool IsSi() const;
  // The name in the form asked for.
  std::string_view Name(bool ascii_form) const { return ascii_form ? ascii : name; }
};

// Every unit known, SI units first within each dimension.
std::span<const Unit> KnownUnits();
// The unit called `name` (its name or its ASCII form); null for none.
const Unit* FindUnit(std::string_view name);
// The SI unit of `dimension`.
const Unit& SiUnit(Dimension dimension);
// "K, °C, Pa, kPa, ...": the names of every known unit, for reports.
std::string KnownUnitNames();

// `value` in `unit` converted to the SI unit of its dimension. The float
// form converts the shortest decimal that reads back as the single real.
double ToSi(const Unit& unit, double value);
double ToSi(const Unit& unit, float value);
// A value computed in `unit` (not one stored) in SI, in plain double
// arithmetic: what a vapour-pressure equation gives in mmHg, say, where the
// exact decimal conversion of ToSi buys nothing and costs much in a solver.
double ScaleToSi(const Unit& unit, double value);
// The inverse: `si_value` in the SI unit converted to `unit` (double arithmetic).
double FromSi(const Unit& unit, double si_value);

// The label of a quantity as a column heading or an axis shows it:
// "T / °C" ("T / degC" in ASCII); the symbol alone where the unit is null
// or "1".
std::string QuantityLabel(std::string_view symbol, const Unit* unit, bool ascii_form);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_UNITS_H_
