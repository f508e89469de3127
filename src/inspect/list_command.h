// morvex-inspect list: the catalogue of a mixture bank, one line per data set
// (ACT: per set) from the DataSetIndexFile alone, with the components named
// from STOFF.DAT.
#ifndef MORVEX_INSPECT_LIST_COMMAND_H_
#define MORVEX_INSPECT_LIST_COMMAND_H_

#include <string>
#include <vector>

#include "inspect/inspect_files.h"
#include "inspect/inspector.h"
#include "inspect/number_range.h"
#include "inspect/profile.h"

namespace morvex::inspect {

// list BANK [FROM [TO]] [--component NR|TEXT]...: the data sets of `bank`
// in `range` that hold every component named (by number, or by a text of it
// in STOFF.DAT, case-insensitive), then the total. The headings (and, in
// JSON, a "fields" member) say what `profile` gives the fields to mean; no
// profile: the field names alone.
int List(BankFiles& files, BankKind bank, const NumberRange& range,
         const std::vector<std::string>& components, const Output& output,
         const Profile* profile = nullptr);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_LIST_COMMAND_H_
