// The plain numeric fields that make up nearly all of a big export, read on
// a short path: blanks, an optional sign and digits (a real with at most one
// decimal point), nothing else. Each reader returns false for any other
// field, which the full reading of the column codec then takes (and reports
// when it cannot be read); where a plain reader answers, its value is the
// one the full reading gives. Inline, since every field of every data line
// passes through here.
#ifndef MORVEX_COMMON_PLAIN_FIELDS_H_
#define MORVEX_COMMON_PLAIN_FIELDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvex {

inline constexpr int kMostExactDigits = 15;  // a mantissa of up to 15 digits is an exact double
inline constexpr int kMostExactPower = 22;   // and so is every power of ten up to 10^22

// mantissa * 10^power, rounded once, correctly: both factors are exact
// doubles, so one multiplication or division rounds the exact value.
// REQUIRES: mantissa below 10^15, |power| at most 22.
inline double ScaleExactly(uint64_t mantissa, int64_t power) {
  static constexpr std::array<double, kMostExactPower + 1> kPowersOfTen = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double whole = static_cast<double>(mantissa);
  return power >= 0 ? whole * kPowersOfTen[static_cast<size_t>(power)]
                    : whole / kPowersOfTen[static_cast<size_t>(-power)];
}

// The start of a plain field: passes *p over the leading blanks and an
// optional sign. Returns false when the field is all blank (it reads as 0).
inline bool PassBlanksAndSign(const char** p, const char* end, bool* negative) {
  while (*p != end && **p == ' ') ++*p;
  if (*p == end) return false;
  *negative = **p == '-';
  if (**p == '-' || **p == '+') ++*p;
  return true;
}

inline bool IsPlainDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// A plain real field with `decimals` implied decimals, right-justified: at
// most 15 digits and a power that scales exactly. An all-blank field reads
// as 0. The field is walked once with no per-digit bookkeeping.
inline bool ReadPlainReal(std::string_view field, int decimals, double* value) {
  const char* p = field.data();
  const char* const end = p + field.size();
  bool negative = false;
  if (!PassBlanksAndSign(&p, end, &negative)) {
    *value = 0.0;
    return true;
  }
  uint64_t mantissa = 0;  // wraps past 19 digits, but such a field is refused below
  const char* const whole = p;
  while (p != end && IsPlainDigit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
  ptrdiff_t digits = p - whole;
  int64_t power = -decimals;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && IsPlainDigit(*p))
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    digits += p - fraction;
    power = -(p - fraction);
  } else if (digits == 0) {
    return false;  // a lone sign
  }
  if (p != end || digits > kMostExactDigits || power < -kMostExactPower) return false;
  const double magnitude = ScaleExactly(mantissa, power);
  *value = negative ? -magnitude : magnitude;
  return true;
}

// A plain integer field of at most 18 digits whose value lies in
// [min, max]. An all-blank field reads as 0.
inline bool ReadPlainInteger(std::string_view field, int64_t min, int64_t max, int64_t* value) {
  const char* p = field.data();
  const char* const end = p + field.size();
  bool negative = false;
  if (!PassBlanksAndSign(&p, end, &negative)) {
    *value = 0;
    return true;
  }
  if (p == end || end - p > 18) return false;
  int64_t magnitude = 0;
  for (; p != end; ++p) {
    if (!IsPlainDigit(*p)) return false;
    magnitude = magnitude * 10 + (*p - '0');
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result < min || result > max) return false;
  *value = result;
  return true;
}

}  // namespace morvex

#endif  // MORVEX_COMMON_PLAIN_FIELDS_H_
