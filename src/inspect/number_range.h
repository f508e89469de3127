// FROM [TO] on the command line: the data sets (components, entries, sets)
// a command takes, numbered from 1.
#ifndef MORVEX_INSPECT_NUMBER_RANGE_H_
#define MORVEX_INSPECT_NUMBER_RANGE_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "inspect/inspector.h"

namespace morvex::inspect {

struct NumberRange {
  std::optional<int64_t> from;  // none: from 1
  std::optional<int64_t> to;    // none: to the last

  bool whole() const { return !from && !to; }

  // The first and last number of the range among 1..count (first > last when
  // none). A FROM below 1 or a TO below FROM is a UsageError.
  std::pair<int64_t, int64_t> Within(int64_t count) const {
    const int64_t first = from.value_or(1);
    if (first < 1) throw UsageError("FROM " + std::to_string(first) + " is below 1");
    if (to && *to < first) {
      throw UsageError("TO " + std::to_string(*to) + " is below FROM " + std::to_string(first));
    }
    return {first, std::min(to.value_or(count), count)};
  }
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_NUMBER_RANGE_H_
