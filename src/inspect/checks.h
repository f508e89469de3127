// The record checks of morvex-inspect check, also for the commands that
// read a kind's records and refuse a bank that check finds damaged.
#ifndef MORVEX_INSPECT_CHECKS_H_
#define MORVEX_INSPECT_CHECKS_H_

#include <optional>
#include <string>

#include "config/file_set.h"
#include "inspect/component_names.h"
#include "inspect/findings.h"
#include "inspect/inspect_files.h"
#include "inspect/number_range.h"
#include "inspect/records.h"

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

// The checks of each kind, each finding put in `findings`; each returns
// what it checked, as check writes it after the kind ("12 data sets",
// "not built (no ... at ...)").
// The data sets from `range` (all of them where it is null) of a mixture
// bank, and the counters and files that hold them. `names`: the component
// directory, where it is built.
std::string CheckMixtureBank(BankFiles& files, BankKind kind, Findings& findings,
                             const ComponentNames* names = nullptr,
                             const NumberRange* range = nullptr);
// The sets from `chosen` (all of them where it is null) of the ACT bank, and
// the counters and files that hold them; the line keys where all are checked.
std::string CheckActBank(BankFiles& files, Findings& findings, const NumberRange* chosen = nullptr);
// An entry file (a reference file or JOURNAL.DAT): its count in record 10
// and the records it counts.
std::string CheckEntryFile(const RecordSource& file, Findings& findings);
// STOFF.DAT and its companion lists.
std::string CheckComponentDirectory(BankFiles& files, Findings& findings);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_CHECKS_H_
