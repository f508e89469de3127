// The exports of each kind: what `export` writes of the stored data, in the
// kind's own export layout, as CSV or as JSON, refusing stored data that a
// build of the export would not give back.
#ifndef MORVEX_INSPECT_EXPORT_KINDS_H_
#define MORVEX_INSPECT_EXPORT_KINDS_H_

#include <ostream>
#include <string>

#include "directory/entry_file.h"
#include "inspect/export_lines.h"
#include "inspect/inspect_files.h"
#include "inspect/number_range.h"
#include "inspect/records.h"

namespace morvex::inspect {

// The data sets in `range` of the packed bank `kind` (VLE, LLE, HE, GLE,
// CPE).
void ExportMixtureBank(BankFiles& files, BankKind kind, const NumberRange& range,
                       ExportFormat format, std::ostream& out);
// The components in `range` of the pure component directory.
void ExportComponents(BankFiles& files, const NumberRange& range, ExportFormat format,
                      std::ostream& out);
// The entries in `range` of the journal or a reference file (`what` names
// it in reports: "JOURNAL", "VLE REFERENCE").
void ExportEntries(const RecordSource& file, const EntryFileLayout& layout, const std::string& what,
                   const NumberRange& range, ExportFormat format, std::ostream& out);
// The lines of the ACT sets in `range`.
void ExportAct(BankFiles& files, const NumberRange& range, ExportFormat format, std::ostream& out);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXPORT_KINDS_H_
