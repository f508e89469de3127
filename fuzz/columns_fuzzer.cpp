// The column codec: integer and real fields read from arbitrary text, whole
// lines taken through the layouts of the exports, and numbers written back.
//
// The first byte chooses what is fuzzed; the rest is the field or the line.
//   - An I field must read as the integer its digits spell and write back to
//     itself; a field that is refused names the field.
//   - An F field with a decimal point must read as the double nearest to its
//     exact decimal value (compared with the C library's conversion), and a
//     value written as Fw.d must read back within half a unit of its last
//     decimal.
//   - A line taken through an export layout gives its values or an input
//     error report naming the line and columns inside the layout.
//   - Whatever is written fills exactly its field.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/columns.h"
#include "common/failure.h"
#include "fuzz_support.h"

namespace morvex::fuzz {
namespace {

// The layouts the exports are read with.
constexpr std::string_view kLayouts[] = {
    "2I1,I3,F10.2,5I5,I6,I4,2I5",                           // VLE header
    "8F10.0",                                               // VLE data
    "5I5,F10.4,5I5,I6,I4,I5",                               // LLE header
    "I5,F10.3,13F10.6",                                     // LLE data
    "2I1,I3,2F10.4,7I5,I6,I4,I5",                           // HE and CPE header
    "7F10.4",                                               // HE and CPE data
    "2I1,I3,2I2,2I1,F10.4,I2,2I1,I2,5I5,I6,I4",             // GLE header
    "8F12.5",                                               // GLE data
    "I5,I5,I5,F10.3,F10.3,I5,I5,I6,I4,I5",                  // ACT data line
    "I4,A48,1X,F10.6,2F10.3,2I4,F8.2,F8.4,F6.1,2F8.4,2I4",  // component line 1
    "F10.6,2F10.3,A12,A48,7F10.4",                          // component line 2
    "16I6,3X,A11",                                          // component line 3
    "I4,I3,A73",                                            // reference entry
    "I5",                                                   // count line
};

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

void CheckWritten(std::string_view what, const std::string& text, int width) {
  if (text.size() != static_cast<size_t>(width)) {
    Finding(std::string(what) + " does not fill its field: \"" + text + "\" for width " +
            std::to_string(width));
  }
}

void FuzzInteger(std::string_view field) {
  const FieldValue<int64_t> read = ReadIntegerField(field);
  const std::string digits = WithoutBlanks(field);
  // The plain form: an optional sign and decimal digits.
  const size_t first_digit = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  const bool plain = digits.size() > first_digit &&
                     digits.find_first_not_of("0123456789", first_digit) == std::string::npos;
  if (!read.ok) {
    if (read.reason.empty()) Finding("an integer field refused without a reason");
    if (plain && digits.size() - first_digit < 19)
      Finding("a plain integer was refused: " + digits);
    return;
  }
  if (!digits.empty() && !plain) Finding("a field that is no integer was read: " + digits);
  if (plain) {
    char* end = nullptr;
    errno = 0;
    const long long expected = std::strtoll(digits.c_str(), &end, 10);
    if (errno == 0 && expected != read.value) {
      Finding("integer " + digits + " read as " + std::to_string(read.value));
    }
  }
  for (int width = 1; width <= 21; width += 5) {
    const std::string text = FormatInteger(read.value, width);
    CheckWritten("an integer", text, width);
    if (text[0] == '*') continue;
    const FieldValue<int64_t> back = ReadIntegerField(text);
    if (!back.ok || back.value != read.value) Finding("integer written as \"" + text + "\"");
  }
}

// `text` without blanks in the form the C library reads the same way: a
// sign, digits with one decimal point, and an exponent with E, D or Q.
bool CLibraryForm(std::string_view text, std::string* out) {
  *out = WithoutBlanks(text);
  size_t i = 0;
  if (i < out->size() && ((*out)[i] == '+' || (*out)[i] == '-')) ++i;
  bool point = false;
  bool digit = false;
  for (; i < out->size(); ++i) {
    const char c = (*out)[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!point || !digit) return false;
  if (i == out->size()) return true;
  const char letter = (*out)[i];
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd' || letter == 'Q' ||
      letter == 'q') {
    (*out)[i++] = 'e';
  } else if (letter == '+' || letter == '-') {
    out->insert(i++, 1, 'e');  // "1.5-3" is 1.5e-3
  } else {
    return false;
  }
  if (i < out->size() && ((*out)[i] == '+' || (*out)[i] == '-')) ++i;
  const size_t digits = i;
  for (; i < out->size(); ++i) {
    if ((*out)[i] < '0' || (*out)[i] > '9') return false;
  }
  // Exponents the field reader takes (it refuses those beyond 9999).
  return i > digits && i - digits <= 4;
}

void FuzzReal(std::string_view field, int decimals, uint8_t choice) {
  const FieldValue<double> read = ReadRealField(field, decimals);
  if (!read.ok) {
    if (read.reason.empty()) Finding("a real field refused without a reason");
    return;
  }
  std::string c_form;
  if (CLibraryForm(field, &c_form)) {
    const double expected = std::strtod(c_form.c_str(), nullptr);
    if (std::memcmp(&expected, &read.value, sizeof expected) != 0) {
      char shown[64];
      std::snprintf(shown, sizeof shown, "%.17g, not %.17g", read.value, expected);
      Finding("real " + c_form + " read as " + shown);
    }
  }
  const int width = 1 + choice % 24;
  const int written_decimals = (choice / 24) % 10;
  const std::string text = FormatReal(read.value, width, written_decimals);
  CheckWritten("a real", text, width);
  if (text.find('*') != std::string::npos || !std::isfinite(read.value)) return;
  const FieldValue<double> back = ReadRealField(text, written_decimals);
  const double unit = std::pow(10.0, -written_decimals);
  const double allowed = unit / 2 * (1 + 1e-9) + std::fabs(read.value) * 1e-15;
  if (!back.ok || !(std::fabs(back.value - read.value) <= allowed)) {
    Finding("real written as \"" + text + "\"");
  }
}

void FuzzLine(std::string_view line, uint8_t choice) {
  const Layout layout = Layout::Parse(kLayouts[choice % std::size(kLayouts)]);
  const TextPosition at{"VLE MixtureInputFile", "VLE.TXT", 7};
  FieldReader reader(line, layout, at);
  try {
    for (const FieldFormat& field : layout.fields()) {
      switch (field.kind) {
        case FieldKind::kInteger:
          reader.Integer().OrThrow();
          break;
        case FieldKind::kReal:
          reader.Real().OrThrow();
          break;
        case FieldKind::kText:
          if (reader.Text().size() != static_cast<size_t>(field.width)) {
            Finding("a text field is not of its width");
          }
          break;
        case FieldKind::kSkip:
          break;
      }
    }
    if (!reader.at_end()) Finding("fields left after the whole layout was read");
  } catch (const InputError& end) {
    const std::string report(end.report());
    constexpr std::string_view kPlace = " INPUT ERROR: VLE MixtureInputFile VLE.TXT LINE 7 COLUMN";
    if (!report.starts_with(kPlace)) {
      Finding("a field that cannot be read gives \"" + report + "\"");
    }
    // " COLUMN 3: ..." or " COLUMNS 6-15: ..."
    const size_t columns = report.find_first_of("0123456789", kPlace.size());
    const size_t dash = report.find_first_of("-:", columns);
    const int first_column = std::atoi(report.c_str() + columns);
    const int last_column =
        report[dash] == '-' ? std::atoi(report.c_str() + dash + 1) : first_column;
    if (first_column < 1 || last_column < first_column || last_column > layout.width()) {
      Finding("a report names columns outside the layout: " + std::string(report));
    }
  }
}

void FuzzLayout(std::string_view text) {
  try {
    const Layout layout = Layout::Parse(text);
    for (const FieldFormat& field : layout.fields()) {
      if (field.width < 1 || field.decimals < 0) Finding("a layout field without columns");
    }
  } catch (const std::invalid_argument&) {
  }
}

void FuzzWriting(std::string_view bytes, uint8_t choice) {
  int64_t integer = 0;
  double real = 0;
  std::memcpy(&integer, bytes.data(), std::min(bytes.size(), sizeof integer));
  std::memcpy(&real, bytes.data(), std::min(bytes.size(), sizeof real));
  const int width = choice % 40;
  const int decimals = (choice / 40) % 8 - 1;
  std::string out;
  AppendInteger(&out, integer, width);
  AppendReal(&out, real, width, decimals);
  AppendText(&out, bytes, width);
  CheckWritten("three fields", out, 3 * width);
}

}  // namespace
}  // namespace morvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvex::fuzz;
  if (size < 2) return 0;
  const uint8_t what = data[0];
  const uint8_t choice = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (what % 5) {
    case 0:
      FuzzInteger(rest);
      break;
    case 1:
      FuzzReal(rest, what / 5 % 12, choice);
      break;
    case 2:
      FuzzLine(rest, choice);
      break;
    case 3:
      // Layouts are the program's own constants; short ones are enough to
      // walk every branch without lists of millions of fields.
      if (rest.size() <= 24) FuzzLayout(rest);
      break;
    case 4:
      FuzzWriting(rest, choice);
      break;
  }
  return 0;
}
