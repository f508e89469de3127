// FROM [TO] on the command line: the data sets (components, entries, sets)
// a command takes, numbered from 1; and the one report of a number the bank
// does not hold, which every command that takes numbers gives alike.
#ifndef MORVEX_INSPECT_NUMBER_RANGE_H_
#define MORVEX_INSPECT_NUMBER_RANGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "inspect/inspector.h"

namespace morvex::inspect {

// What a kind's numbers count, as the reports name one: "VLE data set",
// "ACT set", "component", "JOURNAL entry".
inline std::string NumberedName(BankKind kind) {
  switch (kind) {
    case BankKind::kComponentDirectory:
      return "component";
    case BankKind::kJournal:
      return "JOURNAL entry";
    case BankKind::kAct:
      return "ACT set";
    default:
      return KindName(kind) + " data set";
  }
}

// `number` where the bank holds it (1 to `count`); otherwise a UsageError
// that names what it holds: "there is no VLE data set 5 (1 to 3 are
// stored)", "there is no ACT set 1 (none is stored)".
inline int64_t CheckedNumber(int64_t number, int64_t count, const std::string& what) {
  if (number < 1 || number > count) {
    throw UsageError("there is no " + what + " " + std::to_string(number) +
                     (count < 1 ? std::string(" (none is stored)")
                                : " (1 to " + std::to_string(count) + " are stored)"));
  }
  return number;
}

struct NumberRange {
  std::optional<int64_t> from;  // none: from 1
  std::optional<int64_t> to;    // none: to the last
  std::string what = "number";  // what the numbers count, for reports (NumberedName)

  bool whole() const { return !from && !to; }

  // The first and last number of the range among 1..count (first > last
  // when the range is whole and the bank holds none). FROM or TO outside
  // 1..count is the report of CheckedNumber, a TO below FROM a UsageError.
  std::pair<int64_t, int64_t> Within(int64_t count) const {
    const int64_t first = from.value_or(1);
    if (to && *to < first) {
      throw UsageError("TO " + std::to_string(*to) + " is below FROM " + std::to_string(first));
    }
    if (from) CheckedNumber(*from, count, what);
    if (to) CheckedNumber(*to, count, what);
    return {first, to.value_or(count)};
  }
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_NUMBER_RANGE_H_
