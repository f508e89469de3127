/*
 * Turns the words of a parsed command line into numbers, a range and bank kinds, throwing
 * UsageError for text that is no number.
 */
#include "inspect/command_arguments.h"

#include <exception>

#include "inspect/inspector.h"

namespace morvex::inspect {

int64_t NumberOf(const std::string& text) {
  try {
    size_t used = 0;
    const int64_t value = std::stoll(text, &used);
    // stoll stops at the first character it cannot use: "12x" leaves used at 2 of 3 and goes on to
    // the throw.
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(text + " is not a number");
}

NumberRange RangeOf(const std::vector<int64_t>& numbers, BankKind kind) {
  NumberRange range;
  if (!numbers.empty()) range.from = numbers[0];
  if (numbers.size() > 1) range.to = numbers[1];
  range.what = NumberedName(kind);
  return range;
}

std::vector<BankKind> KindsOf(const std::vector<std::string>& names) {
  std::vector<BankKind> kinds;
  for (const std::string& kind : names) kinds.push_back(ParseKind(kind));
  return kinds;
}

}  // namespace morvex::inspect
