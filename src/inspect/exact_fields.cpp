#include "inspect/exact_fields.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvex::inspect {
namespace {

// The spellings of one value, the most readable first.
struct Spellings {
  std::vector<std::string> plain;     // with the point and the 0 before it
  std::vector<std::string> narrower;  // the 0 before the point left out
  std::vector<std::string> scaled;    // digits without a point, scaled by the implied decimals
};

// Ways of writing the digits `text` of std::to_chars that a real field of
// `decimals` implied decimals may hold: with a decimal point always, the
// exponent without leading zeros and plus sign.
void AddSpellings(const std::string& text, int decimals, Spellings* spellings) {
  if (text.find_first_of("0123456789") == std::string::npos) {  // inf, nan
    spellings->plain.push_back(text);
    return;
  }
  std::string mantissa = text;
  std::string exponent;
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    mantissa = text.substr(0, e);
    exponent = "e" + std::to_string(std::stoi(text.substr(e + 1)));
  }
  const bool negative = mantissa[0] == '-';
  const std::string sign = negative ? "-" : "";
  std::string digits = mantissa.substr(negative ? 1 : 0);
  const size_t point = digits.find('.');
  spellings->plain.push_back(sign + digits + (point == std::string::npos ? "." : "") + exponent);
  if (digits.starts_with("0.") && digits.size() > 2) {
    spellings->narrower.push_back(sign + digits.substr(1) + exponent);
  }
  if (!exponent.empty()) return;
  // Without a point the digits carry the implied decimals: 12.5 in an F10.2
  // field as 1250.
  std::string whole = point == std::string::npos ? digits : digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  if (fraction.size() > static_cast<size_t>(decimals)) return;
  fraction.append(static_cast<size_t>(decimals) - fraction.size(), '0');
  std::string scaled = whole + fraction;
  scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size() - 1));
  spellings->scaled.push_back(sign + scaled);
}

std::string Chars(double value, std::chars_format format, bool shortest) {
  char text[64];
  return std::string(text, shortest ? std::to_chars(text, text + sizeof(text), value).ptr
                                    : std::to_chars(text, text + sizeof(text), value, format).ptr);
}

std::string Chars(float value, std::chars_format format, bool shortest) {
  char text[64];
  return std::string(text, shortest ? std::to_chars(text, text + sizeof(text), value).ptr
                                    : std::to_chars(text, text + sizeof(text), value, format).ptr);
}

bool ReadsBackAs(const std::string& spelling, double value, bool single,
                 const FieldFormat& format) {
  if (spelling.size() > static_cast<size_t>(format.width)) return false;
  // The blanks that right-justify it are ignored by the reader.
  const FieldValue<double> read = ReadRealField(spelling, format.decimals);
  if (!read.ok) return false;
  return single ? std::bit_cast<uint32_t>(static_cast<float>(read.value)) ==
                      std::bit_cast<uint32_t>(static_cast<float>(value))
                : std::bit_cast<uint64_t>(read.value) == std::bit_cast<uint64_t>(value);
}

}  // namespace

std::optional<std::string> ExactRealText(double value, bool single, const FieldFormat& format) {
  const auto narrow = static_cast<float>(value);
  // Most values: the shortest digits of their own precision, as they stand,
  // with a point.
  {
    std::string shortest = single ? Chars(narrow, {}, true) : Chars(value, {}, true);
    bool point = false;
    bool plain = true;  // no exponent, no inf or nan
    for (char c : shortest) {
      point = point || c == '.';
      plain = plain && c != 'e' && c != 'n';
    }
    if (plain && !point) shortest += '.';
    if (plain && ReadsBackAs(shortest, value, single, format)) return shortest;
  }
  Spellings spellings;
  AddSpellings(single ? Chars(narrow, {}, true) : Chars(value, {}, true), format.decimals,
               &spellings);
  for (auto chars : {std::chars_format::fixed, std::chars_format::scientific}) {
    if (single) AddSpellings(Chars(narrow, chars, false), format.decimals, &spellings);
  }
  // The double's own digits: exact for a double, and for a single the value
  // it widens to, which reads back as that single whatever the rounding.
  AddSpellings(Chars(value, {}, true), format.decimals, &spellings);
  for (auto chars : {std::chars_format::fixed, std::chars_format::scientific}) {
    AddSpellings(Chars(value, chars, false), format.decimals, &spellings);
  }
  const auto shorter = [](const std::string& a, const std::string& b) {
    return a.size() < b.size();
  };
  for (std::vector<std::string>* group :
       {&spellings.plain, &spellings.narrower, &spellings.scaled}) {
    std::stable_sort(group->begin(), group->end(), shorter);
    for (const std::string& spelling : *group) {
      if (ReadsBackAs(spelling, value, single, format)) return spelling;
    }
  }
  return std::nullopt;
}

}  // namespace morvex::inspect
