#include "inspect/units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace morvex::inspect {
namespace {

using D = Dimension;

// {name, ascii, dimension, numerator, exponent, denominator, offset digits, offset exponent}
constexpr std::array<Unit, 23> kUnits = {{
    {"1", "1", D::kDimensionless},
    {"K", "K", D::kTemperature},
    {"°C", "degC", D::kTemperature, 1, 0, 1, 27315, -2},
    {"Pa", "Pa", D::kPressure},
    {"kPa", "kPa", D::kPressure, 1, 3},
    {"MPa", "MPa", D::kPressure, 1, 6},
    {"bar", "bar", D::kPressure, 1, 5},
    {"atm", "atm", D::kPressure, 101325, 0},
    {"mmHg", "mmHg", D::kPressure, 101325, 0, 760},
    {"J/mol", "J/mol", D::kMolarEnergy},
    {"kJ/mol", "kJ/mol", D::kMolarEnergy, 1, 3},
    {"J/(mol·K)", "J/(mol K)", D::kMolarHeatCapacity},
    {"kJ/(mol·K)", "kJ/(mol K)", D::kMolarHeatCapacity, 1, 3},
    {"kg/mol", "kg/mol", D::kMolarMass},
    {"g/mol", "g/mol", D::kMolarMass, 1, -3},
    {"m3/mol", "m3/mol", D::kMolarVolume},
    {"m3/kmol", "m3/kmol", D::kMolarVolume, 1, -3},
    {"dm3/mol", "dm3/mol", D::kMolarVolume, 1, -3},
    {"cm3/mol", "cm3/mol", D::kMolarVolume, 1, -6},
    {"kg/m3", "kg/m3", D::kMassDensity},
    {"g/cm3", "g/cm3", D::kMassDensity, 1, 3},
    {"C·m", "C m", D::kDipoleMoment},
    {"D", "D", D::kDipoleMoment, 1, -21, 299792458},  // the debye: 1e-21/c C·m, c in m/s
}};

// A finite real as ±digits × 10^exponent, from its shortest decimal.
struct Decimal {
  bool negative = false;
  int64_t digits = 0;
  int exponent = 0;
};

template <typename Real>
std::optional<Decimal> ShortestDecimal(Real value) {
  if (!std::isfinite(value)) return std::nullopt;
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific);
  if (end.ec != std::errc()) return std::nullopt;
  Decimal decimal;
  const char* at = text;
  if (*at == '-') {
    decimal.negative = true;
    ++at;
  }
  int fraction_digits = 0;
  bool after_point = false;
  for (; at < end.ptr && *at != 'e'; ++at) {
    if (*at == '.') {
      after_point = true;
      continue;
    }
    decimal.digits = decimal.digits * 10 + (*at - '0');  // at most 17 digits
    if (after_point) ++fraction_digits;
  }
  // "e+01", "e-05": the text is not terminated, so it is read up to its end.
  int exponent = 0;
  const char* digits = at + 1 < end.ptr && at[1] == '+' ? at + 2 : at + 1;
  if (std::from_chars(digits, end.ptr, exponent).ec != std::errc()) return std::nullopt;
  decimal.exponent = exponent - fraction_digits;
  return decimal;
}

bool Multiply(int64_t a, int64_t b, int64_t* product) {
  if (a != 0 && (std::abs(b) > std::numeric_limits<int64_t>::max() / std::abs(a))) return false;
  *product = a * b;
  return true;
}

// `value` times 10^places, where that fits.
bool Shift(int64_t value, int places, int64_t* shifted) {
  for (*shifted = value; places > 0; --places) {
    if (!Multiply(*shifted, 10, shifted)) return false;
  }
  return true;
}

// The unit's conversion of the decimal, as an exact decimal; nothing where
// the factor is no decimal fraction or a step would not fit 63 bits.
std::optional<Decimal> ExactSi(const Unit& unit, Decimal value) {
  if (unit.factor_denominator != 1) return std::nullopt;
  int64_t digits = 0;
  if (!Multiply(value.negative ? -value.digits : value.digits, unit.factor_numerator, &digits)) {
    return std::nullopt;
  }
  int exponent = value.exponent + unit.factor_exponent;
  if (unit.offset_digits != 0) {
    const int common = std::min(exponent, unit.offset_exponent);
    int64_t scaled = 0;
    int64_t offset = 0;
    if (exponent - common > 18 || unit.offset_exponent - common > 18 ||
        !Shift(digits, exponent - common, &scaled) ||
        !Shift(unit.offset_digits, unit.offset_exponent - common, &offset) ||
        (offset > 0 && scaled > std::numeric_limits<int64_t>::max() - offset) ||
        (offset < 0 && scaled < std::numeric_limits<int64_t>::min() - offset)) {
      return std::nullopt;
    }
    digits = scaled + offset;
    exponent = common;
  }
  return Decimal{digits < 0, digits < 0 ? -digits : digits, exponent};
}

// 10^exponent, the real nearest it: read from its decimal, since std::pow
// is not correctly rounded on every platform and the factors must convert
// the same everywhere.
// 10^exponent, the nearest real (from_chars rounds correctly), the powers
// the units use read once.
double ParsedPow10(int exponent) {
  const std::string text = "1e" + std::to_string(exponent);
  double power = 0;
  std::from_chars(text.data(), text.data() + text.size(), power);
  return power;
}

double Pow10(int exponent) {
  constexpr int kMost = 30;
  static const std::array<double, 2 * kMost + 1> kPowers = [] {
    std::array<double, 2 * kMost + 1> powers{};
    for (int e = -kMost; e <= kMost; ++e) powers[static_cast<size_t>(e + kMost)] = ParsedPow10(e);
    return powers;
  }();
  if (exponent < -kMost || exponent > kMost) return ParsedPow10(exponent);
  return kPowers[static_cast<size_t>(exponent + kMost)];
}

double Factor(const Unit& unit) {
  return static_cast<double>(unit.factor_numerator) * Pow10(unit.factor_exponent);
}

double Offset(const Unit& unit) {
  return static_cast<double>(unit.offset_digits) * Pow10(unit.offset_exponent);
}

template <typename Real>
double ConvertToSi(const Unit& unit, Real value) {
  if (unit.IsSi()) return static_cast<double>(value);
  const std::optional<Decimal> decimal = ShortestDecimal(value);
  if (decimal) {
    if (const std::optional<Decimal> exact = ExactSi(unit, *decimal)) {
      // The nearest real of the exact decimal: from_chars rounds correctly.
      const std::string text = (exact->negative ? "-" : "") + std::to_string(exact->digits) + "e" +
                               std::to_string(exact->exponent);
      double result = 0;
      std::from_chars(text.data(), text.data() + text.size(), result);
      return result;
    }
  }
  // From the decimal (a single as its shortest decimal), in double arithmetic.
  double start = static_cast<double>(value);
  if (decimal && sizeof(Real) < sizeof(double)) {
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof(text), value);
    std::from_chars(text, end.ptr, start);
  }
  return start * Factor(unit) / static_cast<double>(unit.factor_denominator) + Offset(unit);
}

}  // namespace

bool Unit::IsSi() const {
  return factor_numerator == 1 && factor_exponent == 0 && factor_denominator == 1 &&
         offset_digits == 0;
}

std::span<const Unit> KnownUnits() { return kUnits; }

const Unit* FindUnit(std::string_view name) {
  for (const Unit& unit : KnownUnits()) {
    if (unit.name == name || unit.ascii == name) return &unit;
  }
  return nullptr;
}

const Unit& SiUnit(Dimension dimension) {
  for (const Unit& unit : KnownUnits()) {
    if (unit.dimension == dimension && unit.IsSi()) return unit;
  }
  std::abort();  // every dimension has its SI unit in the table
}

std::string KnownUnitNames() {
  std::string names;
  for (const Unit& unit : KnownUnits()) {
    names += (names.empty() ? "" : ", ") + std::string(unit.name);
  }
  return names;
}

double ToSi(const Unit& unit, double value) { return ConvertToSi(unit, value); }

double ToSi(const Unit& unit, float value) { return ConvertToSi(unit, value); }

double ScaleToSi(const Unit& unit, double value) {
  return value * Factor(unit) / static_cast<double>(unit.factor_denominator) + Offset(unit);
}

double FromSi(const Unit& unit, double si_value) {
  return (si_value - Offset(unit)) * static_cast<double>(unit.factor_denominator) / Factor(unit);
}

std::string QuantityLabel(std::string_view symbol, const Unit* unit, bool ascii_form) {
  std::string label(symbol);
  if (unit != nullptr && unit->dimension != Dimension::kDimensionless) {
    label += " / ";
    label += unit->Name(ascii_form);
  }
  return label;
}

}  // namespace morvex::inspect
