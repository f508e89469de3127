// The selection line parser on arbitrary answer lines (any bytes, NUL and
// control characters included).
//
// Besides the bounds of its results, the parser must give the same result
// for lines that differ only in what cannot matter: which separator stands
// where, how many separators there are, the case of the letters and
// everything after the 80th character. A line of numbers and separators
// alone must read as those numbers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/host_support.h"
#include "dialogue/selection_parser.h"
#include "fuzz_support.h"

namespace morvex::fuzz {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '/'; }

bool SameSelection(const Selection& a, const Selection& b) {
  return a.count == b.count && a.list == b.list && a.code == b.code;
}

void CheckBounds(const Selection& selection) {
  if (selection.count < 0 || selection.count > static_cast<int64_t>(kSelectionSlots)) {
    Finding("a count outside 0 to 20");
  }
  if (selection.code != kSelectionNumbers && selection.code != kSelectionAll &&
      selection.code != kSelectionExit && selection.code != kSelectionRetry) {
    Finding("a code that is none of the four");
  }
  for (size_t i = 0; i < kSelectionSlots; ++i) {
    if (selection.list[i] < 0) Finding("a negative number in the list");
    if (static_cast<int64_t>(i) >= selection.count && selection.list[i] != 0) {
      Finding("a list entry beyond the count is not 0");
    }
  }
}

// The same line with every run of separators made one separator of a kind
// chosen by `seed`, and the letters in the other case.
std::string Variant(std::string_view line, uint8_t seed) {
  std::string out;
  static constexpr char kSeparators[] = {' ', ',', '/'};
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (IsSeparator(c)) {
      // Keep the column count: the first 80 characters are what is read.
      c = kSeparators[(seed + i) % 3];
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    out += c;
  }
  return out;
}

// The numbers of a line made of digits and separators alone, or false.
bool PlainNumbers(std::string_view line, std::vector<int64_t>* numbers) {
  constexpr int64_t kSaturated = INT64_MAX;
  bool in_token = false;
  for (char c : line) {
    if (IsSeparator(c)) {
      in_token = false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (!in_token) numbers->push_back(0);
    in_token = true;
    int64_t& value = numbers->back();
    const int digit = c - '0';
    value = value > (kSaturated - digit) / 10 ? kSaturated : value * 10 + digit;
  }
  return true;
}

}  // namespace
}  // namespace morvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvex;
  using namespace morvex::fuzz;
  if (size < 1) return 0;
  const uint8_t seed = data[0];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  LocalHostSupport host;
  const Selection selection = ParseSelectionLine(line, host);
  CheckBounds(selection);

  const std::string_view read = line.substr(0, kAnswerLength);
  if (!SameSelection(selection, ParseSelectionLine(Variant(read, seed), host))) {
    Finding("separators or letter case changed the result");
  }
  if (line.size() > kAnswerLength && !SameSelection(selection, ParseSelectionLine(read, host))) {
    Finding("characters after the 80th changed the result");
  }
  // Blanks added at the end of a short line change nothing either.
  if (read.size() < kAnswerLength &&
      !SameSelection(selection, ParseSelectionLine(std::string(read) + "   ", host))) {
    Finding("blanks after the line changed the result");
  }

  std::vector<int64_t> numbers;
  if (PlainNumbers(read, &numbers)) {
    const bool too_many = numbers.size() > kSelectionSlots;
    const auto count = static_cast<int64_t>(too_many ? kSelectionSlots : numbers.size());
    if (selection.count != count ||
        selection.code != (too_many ? kSelectionRetry : kSelectionNumbers)) {
      Finding("a line of numbers gives another count or code");
    }
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      if (selection.list[i] != numbers[i]) Finding("a line of numbers gives other numbers");
    }
  }
  return 0;
}
