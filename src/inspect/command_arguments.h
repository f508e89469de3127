// What the commands' arguments are read as: data set numbers and ranges.
#ifndef MORVEX_INSPECT_COMMAND_ARGUMENTS_H_
#define MORVEX_INSPECT_COMMAND_ARGUMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "config/file_set.h"
#include "inspect/number_range.h"

namespace morvex::inspect {

// The whole of `text` as a number; UsageError "<text> is not a number".
int64_t NumberOf(const std::string& text);

// FROM [TO] (none, one or two numbers) as the range of `kind`'s data sets
// (components, entries, ACT sets).
NumberRange RangeOf(const std::vector<int64_t>& numbers, BankKind kind);

// The kinds named (ParseKind each), in the order named.
std::vector<BankKind> KindsOf(const std::vector<std::string>& names);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_COMMAND_ARGUMENTS_H_
