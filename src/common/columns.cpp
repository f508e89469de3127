/*
 * Reads and writes numbers and text in fixed columns, as described by Fortran-style field lists
 * such as 2I1,I3,F10.2. Layout::Parse turns a list into fields with 1-based columns; a FieldReader
 * takes the value fields of a line in order, and its Full functions hand a field's text to
 * ReadIntegerField or ReadRealField and turn a failure into an InputFault with its columns. Those
 * two try ReadPlainInteger or ReadPlainReal first and read here what these decline. The Append
 * functions go the other way and need only a width, no Layout. A malformed list or a wrong take
 * throws, whereas a bad field comes back as a reason.
 */
#include "common/columns.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace morvex {

namespace {

// Significant digits of a real field kept for the conversion. Deciding which
// of two neighbouring doubles lies nearer never needs more than 768 of them;
// every digit beyond is folded into one nonzero "sticky" digit.
constexpr int kKeptDigits = 800;
// An exponent (after taking off the implied decimals) must lie in this range.
constexpr int64_t kExponentLimit = 9999;

// These tests compare with ASCII ranges instead of calling the <cctype> functions, so the locale
// has no say and a byte above 127 is simply neither digit nor letter, even where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return Lower(c) >= 'a' && Lower(c) <= 'z'; }
bool IsExponentLetter(char c) {
  const char lower = Lower(c);
  return lower == 'e' || lower == 'd' || lower == 'q';
}

// Only `text` is lowered, so `lower_word` must be given in lower case or it cannot match.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// Only spaces are taken off; a tab stays and makes a number field fail. The result is a view into
// `text` and lives no longer than its characters.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The field as a reason shows it: in double quotes, without its blanks.
std::string Quoted(std::string_view field) {
  std::string_view shown = TrimBlanks(field);
  // A field of blanks alone is shown with them, so that its width can still be seen between the
  // quotes.
  if (shown.empty()) shown = field;
  std::string quoted = "\"";
  quoted += shown;
  quoted += '"';
  return quoted;
}

FieldValue<int64_t> NotAnInteger(std::string_view field) {
  FieldValue<int64_t> result;
  result.reason = Quoted(field) + " IS NOT AN INTEGER";
  return result;
}

// Also used for a value too large for 64 bits, which is why the reason quotes the field's text and
// not a number.
FieldValue<int64_t> OutOfRange(std::string_view field, int64_t min, int64_t max) {
  FieldValue<int64_t> result;
  result.reason = Quoted(field) + " IS NOT AN INTEGER FROM " + std::to_string(min) + " TO " +
                  std::to_string(max);
  return result;
}

FieldValue<double> NotANumber(std::string_view field) {
  FieldValue<double> result;
  result.reason = Quoted(field) + " IS NOT A NUMBER";
  return result;
}

FieldValue<double> RealValue(double value) {
  FieldValue<double> result;
  result.ok = true;
  result.value = value;
  return result;
}

// Reads Inf, Infinity, NaN or NaN(...) in any case at the start of `text`;
// after the word and a blank the rest of the field is not looked at.
bool ReadWord(std::string_view text, bool negative, double* value) {
  size_t end = 0;
  while (end < text.size() && IsLetter(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  // The whole run of letters must match, so "INFX" is refused here, while "INF1" passes here and
  // fails at the last test, its next character being neither a blank nor the end.
  if (EqualsIgnoringCase(word, "inf") || EqualsIgnoringCase(word, "infinity")) {
    *value = negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
  } else if (EqualsIgnoringCase(word, "nan")) {
    *value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    if (end < text.size() && text[end] == '(') {
      // What stands between the parentheses is skipped unread; without a closing one the field is
      // refused.
      const size_t close = text.find(')', end);
      if (close == std::string_view::npos) return false;
      end = close + 1;
    }
  } else {
    return false;
  }
  // `*value` may already be set when this gives false, so callers may use it only on true.
  return end == text.size() || text[end] == ' ';
}

void AppendRepeated(std::string* out, char c, int count) {
  // The test also keeps a negative count from becoming a huge size_t in the cast.
  if (count > 0) out->append(static_cast<size_t>(count), c);
}

// Appends `text` right-justified in `width` columns, or asterisks if it is
// too long.
void AppendRightJustified(std::string* out, std::string_view text, int width) {
  if (width <= 0) return;
  if (text.size() > static_cast<size_t>(width)) {
    AppendRepeated(out, '*', width);
    return;
  }
  AppendRepeated(out, ' ', width - static_cast<int>(text.size()));
  out->append(text);
}

// Appends a finite value as Fw.d from the fixed-point digits of its magnitude
// (`digits`, as std::to_chars writes them with `decimals` decimals).
void AppendFixed(std::string* out, std::string_view digits, bool negative, int width,
                 int decimals) {
  const size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  // With 0 decimals std::to_chars writes no point, so the fraction is empty. The point is still
  // written below: 12 as F5.0 gives "  12.".
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  const int sign_width = negative ? 1 : 0;
  int length = sign_width + static_cast<int>(whole.size()) + 1 + decimals;
  // For example 0.25 as F3.2 needs 4 columns with its 0 and becomes ".25" without it.
  if (length > width && whole == "0") {
    whole = {};  // the 0 before the point is written only when there is room
    --length;
  }
  // A number is not cut to fit, as that would show a wrong value: 123.45 as F5.2 needs 6 columns
  // and becomes "*****".
  if (length > width) {
    AppendRepeated(out, '*', width);
    return;
  }
  AppendRepeated(out, ' ', width - length);
  if (negative) out->push_back('-');
  out->append(whole);
  out->push_back('.');
  out->append(fraction);
}

}  // namespace

// Splits the list at its commas and reads each item as count, letter, width and, for F, decimals.
// "(2I1,3X,F10.2)" gives two I1 fields, one gap of 3 columns and an F10.2, with the value fields
// starting at columns 1, 2 and 6. Nested groups and empty items, such as the one after a trailing
// comma, throw std::invalid_argument.
Layout Layout::Parse(std::string_view text) {
  const auto malformed = [text]() {
    return std::invalid_argument("malformed field list \"" + std::string(text) + "\"");
  };
  std::string_view list = TrimBlanks(text);
  if (!list.empty() && list.front() == '(') {
    if (list.back() != ')') throw malformed();
    list = TrimBlanks(list.substr(1, list.size() - 2));
  }
  if (list.empty()) throw malformed();

  Layout layout;
  int64_t columns = 0;  // of the fields so far
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view item = TrimBlanks(list.substr(0, comma));
    size_t i = 0;
    // Reads an unsigned number at i; -1 if there is none.
    const auto number = [&item, &i]() {
      if (i >= item.size() || !IsDigit(item[i])) return -1;
      int value = 0;
      for (; i < item.size() && IsDigit(item[i]); ++i) {
        // Tested before multiplying: 99999 still takes a sixth digit, 100000 takes no seventh, so
        // the int stays at or below 999999. The -1 then fails the checks on count, width or
        // decimals.
        if (value >= 100000) return -1;
        value = value * 10 + (item[i] - '0');
      }
      return value;
    };
    const bool counted = i < item.size() && IsDigit(item[i]);
    const int count = counted ? number() : 1;
    // Refuses a count of 0 too. The second test keeps the read of the letter inside the item when
    // there is none, as in "12" or an empty item.
    if (count < 1 || i >= item.size()) throw malformed();
    const char letter = Lower(item[i++]);
    FieldFormat format{FieldKind::kSkip, 0};
    int repeats = count;
    switch (letter) {
      case 'x':
        format.width = count;  // nX is one gap of n columns
        repeats = 1;
        break;
      case 'i':
      case 'a':
        format.kind = letter == 'i' ? FieldKind::kInteger : FieldKind::kText;
        format.width = number();
        break;
      case 'f':
        format.kind = FieldKind::kReal;
        format.width = number();
        if (i >= item.size() || item[i] != '.') throw malformed();
        ++i;
        format.decimals = number();
        break;
      default:
        throw malformed();
    }
    // Leftover characters make the item malformed: for "I5.2" the width ends at the point, so i is
    // short of the item's end.
    if (format.width < 1 || format.decimals < 0 || i != item.size()) throw malformed();
    // Columns are numbered in an int: a list wider than that is no layout.
    columns += int64_t{repeats} * format.width;
    // Checked before the insert, so that an oversized list is refused before its fields take
    // memory. The sum is 64 bits wide because 999999 fields of 999999 columns come to about 10^12.
    if (columns > std::numeric_limits<int>::max()) throw malformed();
    layout.fields_.insert(layout.fields_.end(), static_cast<size_t>(repeats), format);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // Gaps move the column on but do not become value fields, so a reader steps from value to value
  // without regard to X items.
  int column = 1;
  for (const FieldFormat& field : layout.fields_) {
    if (field.kind != FieldKind::kSkip) layout.value_fields_.push_back({field, column});
    column += field.width;
  }
  return layout;
}

// Gaps count as well. The sum fits an int because Parse refuses wider lists.
int Layout::width() const {
  int total = 0;
  for (const FieldFormat& field : fields_) total += field.width;
  return total;
}

FieldValue<int64_t> ReadIntegerField(std::string_view field, int64_t min, int64_t max) {
  FieldValue<int64_t> result;
  if (ReadPlainInteger(field, min, max, &result.value)) {
    result.ok = true;
    return result;
  }
  const std::string_view text = TrimBlanks(field);
  // Accepted before `min` and `max` are looked at.
  if (text.empty()) {  // an all-blank field reads as 0
    result.ok = true;
    return result;
  }
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (IsSign(text[0])) ++i;
  uint64_t magnitude = 0;
  bool any_digit = false;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Blanks between digits are skipped, not read as zeros: "1 2" is 12 and "- 5" is -5.
    if (c == ' ') continue;
    if (!IsDigit(c)) return NotAnInteger(field);
    any_digit = true;
    const auto digit = static_cast<uint64_t>(c - '0');
    // True exactly when magnitude * 10 + digit would pass the 64-bit maximum,
    // 18446744073709551615: after 1844674407370955161 a 5 still fits and a 6 does not.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      overflow = true;  // still look at the rest: a bad character comes first
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (!any_digit) return NotAnInteger(field);

  constexpr auto kMaxMagnitude = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  int64_t value = 0;
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus sign.
  if (overflow || magnitude > kMaxMagnitude + (negative ? 1 : 0)) {
    return OutOfRange(field, min, max);
  }
  if (negative) {
    // The smallest int64_t is chosen directly, since its magnitude has no positive int64_t that
    // could be negated.
    value = magnitude == kMaxMagnitude + 1 ? std::numeric_limits<int64_t>::min()
                                           : -static_cast<int64_t>(magnitude);
  } else {
    value = static_cast<int64_t>(magnitude);
  }
  if (value < min || value > max) return OutOfRange(field, min, max);
  result.ok = true;
  result.value = value;
  return result;
}

// Collects the digits and a power of ten and converts them together at the end; building a double
// digit by digit would round along the way. With `decimals` 2, "1234" reads as 12.34, "12.3" as
// 12.3 because a written point overrides the implied one, and "1234E1" as 123.4 because an
// exponent does not.
FieldValue<double> ReadRealField(std::string_view field, int decimals) {
  double plain = 0;
  if (ReadPlainReal(field, decimals, &plain)) return RealValue(plain);
  const std::string_view text = TrimBlanks(field);
  if (text.empty()) return RealValue(0.0);  // an all-blank field reads as 0
  const size_t n = text.size();
  size_t i = 0;
  const auto skip_blanks = [&]() {
    while (i < n && text[i] == ' ') ++i;
  };

  bool negative = false;
  if (IsSign(text[0])) {
    negative = text[0] == '-';
    ++i;
    skip_blanks();
    if (i == n) return RealValue(0.0);  // a lone sign reads as +0
  }
  const char lead = Lower(text[i]);
  if (lead == 'i' || lead == 'n') {
    double value = 0;
    if (!ReadWord(text.substr(i), negative, &value)) return NotANumber(field);
    return RealValue(value);
  }

  // Mantissa: the significant digits go to `digits`; the value read so far
  // is digits * 10^scale.
  std::array<char, kKeptDigits + 32> digits;
  int kept = 0;
  int64_t scale = 0;
  bool sticky = false;
  bool point = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c == '.') {
      if (point) return NotANumber(field);
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    // Leading zeros are not kept, but after the point they still move the scale: "0.0012" gives
    // the digits 12 and scale -4.
    if (kept == 0 && c == '0') {
      if (point) --scale;
    } else if (kept < kKeptDigits) {
      digits[kept++] = c;
      if (point) --scale;
    } else {
      // A digit dropped before the point still makes the number ten times larger; one dropped
      // after it changes nothing but `sticky`.
      if (!point) ++scale;
      if (c != '0') sticky = true;
    }
  }

  // Exponent: a letter E, D or Q with an optional sign, or a sign alone,
  // then at least one digit.
  int64_t exponent = 0;
  if (i < n) {
    if (IsExponentLetter(text[i])) {
      ++i;
      skip_blanks();
    } else if (!IsSign(text[i])) {
      return NotANumber(field);
    }
    // The sign may stand without a letter: "1.5-3" is 0.0015.
    const bool exponent_negative = i < n && text[i] == '-';
    if (i < n && IsSign(text[i])) ++i;
    bool any_digit = false;
    for (; i < n; ++i) {
      const char c = text[i];
      if (c == ' ') continue;
      if (!IsDigit(c)) return NotANumber(field);
      any_digit = true;
      // Stops growing once it has reached 10^9, so a long run of digits cannot overflow, yet stays
      // far enough out to fail the limit below.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (!any_digit) return NotANumber(field);
    if (exponent_negative) exponent = -exponent;
  }
  // Without a decimal point the digits carry the implied decimals.
  const int64_t effective = exponent - (point ? 0 : decimals);
  // Comes before the test for zero, so "0E99999" is refused although its digits are all zeros.
  if (effective < -kExponentLimit || effective > kExponentLimit) return NotANumber(field);

  const double zero = negative ? -0.0 : 0.0;
  if (kept == 0) return RealValue(zero);  // no digit, or zeros only
  // The extra 1 puts the value just above the kept digits, so a field slightly over the midpoint
  // of two doubles is not taken for a tie. The array's 32 spare characters hold this digit and the
  // exponent.
  if (sticky) {
    digits[kept++] = '1';
    --scale;
  }
  const int64_t power = scale + effective;
  // A field with an exponent or inner blanks may still scale exactly.
  if (!sticky && kept <= kMostExactDigits && power >= -kMostExactPower &&
      power <= kMostExactPower) {
    uint64_t mantissa = 0;
    for (int d = 0; d < kept; ++d)
      mantissa = mantissa * 10 + static_cast<uint64_t>(digits[d] - '0');
    const double magnitude = ScaleExactly(mantissa, power);
    return RealValue(negative ? -magnitude : magnitude);
  }
  char* end = digits.data() + kept;
  *end++ = 'e';
  end = std::to_chars(end, digits.data() + digits.size(), power).ptr;
  double magnitude = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude);
  // std::from_chars leaves `magnitude` unchanged in this case, so the result is chosen here:
  // "1E400" has kept + power = 401 and becomes infinity, "1E-400" has -399 and becomes 0. Neither
  // is refused.
  if (ec == std::errc::result_out_of_range) {
    // The field lies in [10^(kept+power-1), 10^(kept+power)).
    magnitude = kept + power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != end) {
    return NotANumber(field);  // cannot happen: the text was built above
  }
  return RealValue(negative ? -magnitude : magnitude);
}

// Both cases are mistakes of the calling code, not of the input, hence an exception and not an
// InputFault.
void FieldReader::FailTake() const {
  if (index_ >= layout_.value_fields().size()) {
    throw std::logic_error("a field was taken past the end of the layout");
  }
  throw std::logic_error("a field was taken as another kind than the layout gives");
}

// The last column is inclusive: a field of width 10 from column 6 ends at 15.
InputFault FieldReader::Fault(const Layout::ValueField& field, std::string reason) const {
  return {at_, field.first_column, field.first_column + field.format.width - 1, std::move(reason)};
}

Outcome<int64_t> FieldReader::FullInteger(const Layout::ValueField& field, std::string_view text,
                                          int64_t min, int64_t max) const {
  FieldValue<int64_t> read = ReadIntegerField(text, min, max);
  if (!read.ok) return Fault(field, std::move(read.reason));
  // The double goes to the findings alone and may be rounded above 2^53; the caller gets the exact
  // integer.
  if (findings_ != nullptr) {
    NoteNumberField(text, false, static_cast<double>(read.value), false, at_.line,
                    field.first_column, field.first_column + field.format.width - 1, findings_);
  }
  return read.value;
}

// `four_bytes` is only passed on for the findings; the value returned stays a full double.
Outcome<double> FieldReader::FullReal(const Layout::ValueField& field, std::string_view text,
                                      bool four_bytes) const {
  FieldValue<double> read = ReadRealField(text, field.format.decimals);
  if (!read.ok) return Fault(field, std::move(read.reason));
  if (findings_ != nullptr) {
    NoteNumberField(text, true, read.value, four_bytes, at_.line, field.first_column,
                    field.first_column + field.format.width - 1, findings_);
  }
  return read.value;
}

// Looks for a number field, among those already taken, inside which the line ends. For columns 6
// to 15 a line of 8 characters is noted; one of 5 leaves the field blank and one of 15 fills it,
// so neither is. The line has one end, so the search stops at the first hit.
void FieldReader::NoteIfCutShort() const {
  if (findings_ == nullptr) return;
  const std::vector<Layout::ValueField>& fields = layout_.value_fields();
  const auto length = static_cast<int64_t>(line_.size());
  for (size_t i = 0; i < index_ && i < fields.size(); ++i) {
    const Layout::ValueField& field = fields[i];
    const int last = field.first_column + field.format.width - 1;
    if (field.format.kind == FieldKind::kText || length < field.first_column || length >= last) {
      continue;
    }
    findings_->push_back(CutShortFinding(at_.line, line_.size(), field.first_column, last));
    return;
  }
}

std::string FieldReader::Text() {
  std::string text;
  AppendText(&text);
  return text;
}

void FieldReader::AppendText(std::string* out) {
  const Layout::ValueField& field = Take(FieldKind::kText);
  const std::string_view text = TextOf(field);
  out->append(text);
  // A line that ends early gives fewer characters, and the blanks restore the full width. The text
  // must not be longer than the field, or the unsigned difference would wrap.
  out->append(static_cast<size_t>(field.format.width) - text.size(), ' ');
}

// Gaps are not value fields, so an X item at the end of the list does not hold this back.
bool FieldReader::at_end() const { return index_ >= layout_.value_fields().size(); }

void AppendInteger(std::string* out, int64_t value, int width) {
  // The longest int64_t text has 20 characters with its sign, so the conversion cannot run out of
  // room.
  std::array<char, 24> text;
  const char* end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  AppendRightJustified(out, std::string_view(text.data(), static_cast<size_t>(end - text.data())),
                       width);
}

void AppendReal(std::string* out, double value, int width, int decimals) {
  if (width <= 0) return;
  if (std::isnan(value)) {
    AppendRightJustified(out, "NaN", width);
    return;
  }
  // Taken from the sign bit, so -0.0 and small negatives that round to zero keep their minus:
  // -0.001 as F6.2 gives " -0.00".
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    if (negative) {
      // The long word is used only where it fits: at width 8 a negative infinity is "-Inf" after
      // four blanks, and at width 3 it becomes asterisks.
      AppendRightJustified(out, width >= 9 ? "-Infinity" : "-Inf", width);
    } else {
      AppendRightJustified(out, width >= 8 ? "Infinity" : "Inf", width);
    }
    return;
  }
  // The point and the decimals alone must fit.
  if (decimals < 0 || decimals >= width) {
    AppendRepeated(out, '*', width);
    return;
  }
  // Up to 309 digits before the point, the point and the decimals.
  constexpr int kStackDecimals = 160;
  std::array<char, 312 + kStackDecimals> stack;
  std::string heap;
  char* first = stack.data();
  char* last = stack.data() + stack.size();
  // The usual sizes stay on the stack. Either buffer holds the largest double, 309 digits, with
  // its point and decimals, which is why the result of std::to_chars is not checked for an error.
  if (decimals > kStackDecimals) {
    heap.resize(312 + static_cast<size_t>(decimals));
    first = heap.data();
    last = heap.data() + heap.size();
  }
  const char* end =
      std::to_chars(first, last, std::fabs(value), std::chars_format::fixed, decimals).ptr;
  AppendFixed(out, std::string_view(first, static_cast<size_t>(end - first)), negative, width,
              decimals);
}

// Text is left-justified and, unlike a number, cut at the right when too long.
void AppendText(std::string* out, std::string_view text, int width) {
  if (width <= 0) return;
  const size_t columns = static_cast<size_t>(width);
  if (text.size() >= columns) {
    out->append(text.substr(0, columns));
  } else {
    out->append(text);
    out->append(columns - text.size(), ' ');
  }
}

// A width of 0 or less gives an empty string, here and in FormatReal.
std::string FormatInteger(int64_t value, int width) {
  std::string out;
  AppendInteger(&out, value, width);
  return out;
}

std::string FormatReal(double value, int width, int decimals) {
  std::string out;
  AppendReal(&out, value, width, decimals);
  return out;
}

}  // namespace morvex
