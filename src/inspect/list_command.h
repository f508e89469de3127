// morvex-inspect list: the catalogue of a mixture bank, one line per data set
// (ACT: per set) from the DataSetIndexFile alone, with the components named
// from STOFF.DAT.
#ifndef MORVEX_INSPECT_LIST_COMMAND_H_
#define MORVEX_INSPECT_LIST_COMMAND_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "inspect/component_names.h"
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

// The component numbers each --component NR|TEXT stands for (a text: every
// component of STOFF.DAT that has it); a data set is chosen when it holds
// one of each. A text while STOFF.DAT is not built, or one no component has,
// throws UsageError.
std::vector<std::set<int64_t>> WantedComponents(const std::vector<std::string>& given,
                                                const ComponentNames& names);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_LIST_COMMAND_H_
