// The record checks of morvex-inspect check, also for the commands that
// read a kind's records and refuse a bank that check finds damaged.
#ifndef MORVEX_INSPECT_CHECKS_H_
#define MORVEX_INSPECT_CHECKS_H_

#include <optional>
#include <string>

#include "config/file_set.h"
#include "inspect/inspect_files.h"
#include "inspect/number_range.h"

namespace morvex::inspect {

// The first violation that check finds in what a reader of `kind`'s data
// sets (ACT: sets) in `range` relies on: the kind's counters and the files
// that must hold what they count, and each data set or set in the range
// (the line keys of ACT and the next free position of a packed bank where
// the range is the whole kind). COMPONENT and JOURNAL, and with `reference`
// the reference file of the bank `kind`, are checked whole. As check writes
// it: "<file> <path> record R byte B: <what>"; nothing when all holds.
std::optional<std::string> FirstViolation(BankFiles& files, BankKind kind, const NumberRange& range,
                                          bool reference = false);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_CHECKS_H_
