/*
 * Builds findings about doubtful export fields, words them as text and reports them as warnings,
 * capped for each kind. NoteNumberField and CutShortFinding make their findings through
 * FieldFinding, which leaves the data set at 0 because a single field does not know it. WarningLog
 * fills that number in where the caller gives one, counts the finding under its kind and sends
 * FindingText to the console while the count is within the cap. Its counts last as long as the
 * log, and the excess is told only when Finish is called, so that call belongs after the last Add.
 * LastDecimalPower stands apart: it works on a field's characters alone and notes nothing.
 */
#include "common/export_findings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/failure.h"

namespace morvex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
// D and Q are the exponent letters of Fortran's double and quadruple precision reals, so "1.5D3"
// has its exponent found just as "1.5E3" has.
bool IsExponentLetter(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Cuts blanks only, so a tab stays part of the field. The result is a view into the caller's text
// and must not outlive it; a field of blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Quoted(std::string_view field) { return "\"" + std::string(Trimmed(field)) + "\""; }

// A number as the texts show it: the shortest digits that read back to it,
// in upper case ("5647", "1.5E-50").
std::string NumberText(double value) {
  // The shortest form of a double takes at most 24 characters ("-2.2250738585072014e-308"), so 32
  // are enough and the error code of to_chars is not looked at.
  std::array<char, 32> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return UpperCase(std::string_view(digits.data(), static_cast<size_t>(end - digits.data())));
}

// The last digit group of a field whose digits blanks split: what a field
// that a column shift moved a digit of its neighbour into held of its own.
std::string_view LastGroup(std::string_view text) {
  // Expects trimmed text, as a trailing blank would make the last group empty. "12 34" gives "34",
  // and text without a blank comes back whole.
  const size_t blank = text.find_last_of(' ');
  return blank == std::string_view::npos ? text : text.substr(blank + 1);
}

// A run of blanks with a digit or decimal point on each side.
bool SplitsDigits(std::string_view text) {
  auto part_of_number = [](char c) { return IsDigit(c) || c == '.'; };
  for (size_t i = 1; i < text.size(); ++i) {
    // Only the first blank of a run can follow a digit or point, so each run is judged once, from
    // its left edge.
    if (text[i] != ' ' || !part_of_number(text[i - 1])) continue;
    size_t next = i;
    while (next < text.size() && text[next] == ' ') ++next;
    if (next < text.size() && part_of_number(text[next])) return true;
    // The run ended at something else, such as the E of "1.5 E3" or the end of the text. The scan
    // goes on behind that character, which is no blank itself.
    i = next;
  }
  return false;
}

// Whether the mantissa of a real field holds a digit other than 0.
bool HoldsSignificantDigit(std::string_view text) {
  bool digit_seen = false;
  for (char c : text) {
    // The mantissa ends at an exponent letter, or at a sign once a digit has been seen, as in
    // "0-99"; a sign before the first digit belongs to the number. Without this stop the 99 of
    // "0.0E-99" would make a plain zero look like a value that was lost.
    if (IsExponentLetter(c) || (IsSign(c) && digit_seen)) break;
    if (IsDigit(c)) {
      digit_seen = true;
      if (c != '0') return true;
    }
  }
  return false;
}

Finding FieldFinding(FindingKind kind, int64_t line, int first_column, int last_column,
                     std::string what) {
  Finding finding;
  finding.kind = kind;
  finding.line = line;
  finding.first_column = first_column;
  finding.last_column = last_column;
  finding.what = std::move(what);
  return finding;
}

}  // namespace

std::string_view FindingKindTitle(FindingKind kind) {
  // Indexed by the enumerator's value, so the titles must stand in the order of FindingKind. The
  // array's size is fixed by kFindingKindCount: a title forgotten at the end would compile and
  // come out empty.
  static constexpr std::array<std::string_view, kFindingKindCount> kTitles = {
      "A DIGIT GROUP SPLIT BY BLANKS",
      "THE LAST LINE CUT SHORT",
      "A LINE READ OVER AS A HEADER LINE OF NOTHING",
      "VALUES GIVEN THAT THE BUILD DOES NOT KEEP",
      "TEXT AFTER THE LAST COMPONENT BLOCK",
      "NOT AS MANY COMPONENT BLOCKS AS THE COUNT LINE SAYS",
      "A VALUE BEYOND THE RANGE OF ITS REAL",
      "A NaN OR Infinity TOKEN",
      "A MOLE FRACTION OUTSIDE 0 TO 1 OR SUMMING ABOVE 1",
      "A COMPONENT NUMBER THE COMPONENT DIRECTORY DOES NOT HOLD",
      "A BLANK LINE STORED AS A DATA SET WITHOUT POINTS",
  };
  return kTitles[static_cast<size_t>(kind)];
}

std::string FindingText(std::string_view role, std::string_view path, const Finding& finding) {
  std::string text(role);
  text += ' ';
  text += path;
  // Each part of the place is left out when its number is 0, so a finding about the whole export
  // gives just the role, the path and the text.
  if (finding.line > 0) text += " LINE " + std::to_string(finding.line);
  if (finding.first_column > 0) {
    if (finding.last_column > finding.first_column) {
      text += " COLUMNS " + std::to_string(finding.first_column) + "-" +
              std::to_string(finding.last_column);
    } else {
      text += " COLUMN " + std::to_string(finding.first_column);
    }
  }
  if (finding.data_set > 0) text += ", DATA SET " + std::to_string(finding.data_set);
  text += ": ";
  text += finding.what;
  return text;
}

std::string MoreFindingsText(std::string_view role, std::string_view path, FindingKind kind,
                             int64_t all) {
  std::string text(role);
  text += ' ';
  text += path;
  // Makes sense only for a count above the cap: 200 findings with 20 shown give 180 more.
  text += ": " + std::to_string(all - kFindingsShownPerKind) + " MORE FINDINGS OF ";
  text += FindingKindTitle(kind);
  text += ", NOT SHOWN (" + std::to_string(all) + " IN ALL)";
  return text;
}

void WarningLog::Add(const Finding& finding) {
  // The count goes up before the test, so the 20th finding of a kind is still shown and the 21st
  // is the first held back. Counting goes on past the cap because Finish needs the full number.
  if (++counts_[static_cast<size_t>(finding.kind)] > kFindingsShownPerKind) return;
  console_.Report(" WARNING: " + FindingText(role_, path_, finding));
}

void WarningLog::Add(std::span<const Finding> findings, int64_t data_set) {
  for (const Finding& finding : findings) {
    // A data set already named in the finding wins over the one passed in.
    if (data_set == 0 || finding.data_set != 0) {
      Add(finding);
      continue;
    }
    // The number is set in a copy, as the caller's findings are const and stay without a data set.
    Finding named = finding;
    named.data_set = data_set;
    Add(named);
  }
}

void WarningLog::Finish() {
  // A second call prints nothing, and findings added after the first are missing from the sums.
  if (finished_) return;
  finished_ = true;
  for (size_t kind = 0; kind < kFindingKindCount; ++kind) {
    if (counts_[kind] <= kFindingsShownPerKind) continue;
    console_.Report(" WARNING: " +
                    MoreFindingsText(role_, path_, static_cast<FindingKind>(kind), counts_[kind]));
  }
}

void NoteNumberField(std::string_view field, bool real, double value, bool single, int64_t line,
                     int first_column, int last_column, FindingList* findings) {
  const std::string_view text = Trimmed(field);
  if (text.empty()) return;
  const auto note = [&](FindingKind kind, std::string what) {
    findings->push_back(FieldFinding(kind, line, first_column, last_column, std::move(what)));
  };
  // This check does not end the function: a split real can also be out of range and then gives two
  // findings. It comes before the test for reals because integer fields can be split too.
  if (SplitsDigits(text)) {
    note(FindingKind::kSplitDigits,
         "THE DIGITS OF " + Quoted(text) +
             " ARE SPLIT BY BLANKS, WHICH A NUMBER IGNORES, SO IT READS AS " + NumberText(value) +
             "; A COLUMN SHIFT (A BLANK TOO MANY EARLIER ON THE LINE) PROBABLY MOVED A DIGIT "
             "OF THE FIELD BEFORE IT IN, AND " +
             Quoted(LastGroup(text)) + " WAS MEANT");
  }
  if (!real) return;
  // Signs and blanks are passed over so that "-Inf" is known by its first letter.
  size_t lead = 0;
  while (lead < text.size() && (IsSign(text[lead]) || text[lead] == ' ')) ++lead;
  const bool word = lead < text.size() && IsLetter(text[lead]);
  if (word && std::isnan(value)) {
    note(FindingKind::kNonFinite,
         Quoted(text) +
             " READS AS NOT A NUMBER (NaN) AND IS STORED SO; A NUMBER WAS PROBABLY MEANT, OR A "
             "BLANK FIELD");
    return;
  }
  // An infinite value counts as a token only when the field is spelt with a letter. Digits too
  // large for a double, such as "1E400", also arrive as infinity, but go on to the range check
  // below and get its wording.
  if (word && std::isinf(value)) {
    note(
        FindingKind::kNonFinite,
        Quoted(text) + " READS AS AN INFINITE VALUE AND IS STORED SO; A NUMBER WAS PROBABLY MEANT");
    return;
  }
  const std::string width = single ? "4-BYTE" : "8-BYTE";
  // The 4-byte real nearest to a value from the midpoint between its largest
  // value and 2^128 on is infinity.
  const double beyond = single ? 0x1.ffffffp127 : std::numeric_limits<double>::infinity();
  const double smallest = single ? static_cast<double>(std::numeric_limits<float>::min())
                                 : std::numeric_limits<double>::min();
  const double magnitude = std::fabs(value);
  if (magnitude >= beyond) {
    note(FindingKind::kBeyondRange,
         Quoted(text) + " IS BEYOND THE RANGE OF THE " + width + " REAL IT IS STORED IN (" +
             (single ? "ABOUT 3.4E38" : "ABOUT 1.8E308") +
             ") AND IS STORED AS INFINITY; A SMALLER VALUE (A SMALLER EXPONENT) WAS PROBABLY "
             "MEANT");
  } else if (magnitude < smallest && HoldsSignificantDigit(text)) {
    // Narrowing shows what is left in 4 bytes: 1E-50 becomes 0, while 1E-40 survives as a
    // subnormal with fewer digits.
    const bool zero = single ? static_cast<float>(value) == 0.0f : value == 0.0;
    note(FindingKind::kBeyondRange,
         Quoted(text) + " IS BELOW THE SMALLEST NORMAL VALUE OF THE " + width +
             " REAL IT IS STORED IN (" + (single ? "ABOUT 1.2E-38" : "ABOUT 2.2E-308") +
             ") AND IS STORED " + (zero ? "AS 0" : "WITH MOST OF ITS DIGITS LOST") +
             "; 0 OR A LARGER VALUE (A LARGER EXPONENT) WAS PROBABLY MEANT");
  }
}

Finding CutShortFinding(int64_t line, size_t length, int first_column, int last_column) {
  // The columns are those of the whole field, while the text gives the column of the cut: a field
  // in columns 21-30 on a line of 25 characters is placed at 21-30 and said to stop at 25.
  return FieldFinding(
      FindingKind::kCutShort, line, first_column, last_column,
      "THE EXPORT'S LAST LINE HAS NO LINE END AND STOPS AT COLUMN " + std::to_string(length) +
          ", INSIDE THIS FIELD, WHICH READS AS IF PADDED WITH BLANKS: THE EXPORT WAS PROBABLY "
          "CUT SHORT, OR STILL BEING WRITTEN WHEN IT WAS READ");
}

// Walks the mantissa counting the digits after the point, then reads the exponent and subtracts
// that count. "9.420E-04" has three such digits and exponent -4, which gives -7.
int LastDecimalPower(std::string_view field, int decimals) {
  const std::string_view text = Trimmed(field);
  size_t i = 0;
  if (i < text.size() && IsSign(text[i])) ++i;
  bool digits = false;
  bool point = false;
  int64_t fraction = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Blanks inside the number are ignored, so they do not end the mantissa.
    if (c == ' ') continue;
    if (c == '.') {
      point = true;
    } else if (IsDigit(c)) {
      digits = true;
      if (point) ++fraction;
    } else {
      break;
    }
  }
  // Words such as "NaN" stop the loop at their first letter and leave here with 0, as blank fields
  // do.
  if (!digits) return 0;
  int64_t exponent = 0;
  if (i < text.size()) {
    // The letter is optional: in "1.5-3" the sign alone starts the exponent, and the result is -3
    // - 1 = -4.
    if (IsExponentLetter(text[i])) ++i;
    bool negative = false;
    while (i < text.size() && (text[i] == ' ' || IsSign(text[i]))) negative |= text[i++] == '-';
    for (; i < text.size(); ++i) {
      // Once the exponent has reached 100000 further digits are dropped, which keeps a long run of
      // them from overflowing; the clamp below makes the exact size irrelevant.
      if (IsDigit(text[i]) && exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // A written point overrides the implied decimals, even with no digit after it: "1.E2" gives 2
  // whatever `decimals` is, while "250" with 4 implied decimals gives -4.
  const int64_t power = exponent - (point ? fraction : decimals);
  return static_cast<int>(std::clamp<int64_t>(power, -400, 400));
}

}  // namespace morvex
