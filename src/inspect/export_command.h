// morvex-inspect export: a kind's stored data written out again, as the
// kind's own export (which builds, in an empty folder, files byte-identical
// to the bank's), as CSV or as JSON.
#ifndef MORVEX_INSPECT_EXPORT_COMMAND_H_
#define MORVEX_INSPECT_EXPORT_COMMAND_H_

#include <optional>
#include <string>

#include "inspect/export_kinds.h"
#include "inspect/export_lines.h"
#include "inspect/inspect_files.h"
#include "inspect/inspector.h"
#include "inspect/number_range.h"

namespace morvex::inspect {

// "export", "csv" or "json"; UsageError for anything else.
ExportFormat ParseExportFormat(const std::string& name);

// Where the export goes: `path`, or `out` when it is empty or "-". A file
// is written whole or not at all: a refused export leaves no file and an
// earlier file of that name as it was. The name file and every file it
// names are refused (CheckOutputPath), but for the kind's own export, which
// `force` replaces.
struct ExportTarget {
  std::string path;
  std::ostream* out;
  bool force = false;
};

// export KIND [FROM [TO]]: data sets (components, entries, ACT sets) FROM to
// TO. A value that cannot be written so that the build reads it back to the
// same bits, and stored data that a build of the export would not give back
// (a damaged bank), are a UsageError naming the data set, the value and the
// field: status 2.
int Export(BankFiles& files, BankKind kind, const NumberRange& range, ExportFormat format,
           const ExportTarget& target, const ExportMeanings& meanings = {});
// export REFERENCE BANK: the bank's reference export.
int ExportReference(BankFiles& files, BankKind bank, ExportFormat format,
                    const ExportTarget& target, const ExportMeanings& meanings = {});

// What the exports write as 0, because the files do not keep it (for --help).
extern const char kValuesNotKept[];

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXPORT_COMMAND_H_
