// export --format sqlite: the bank as one SQLite database, for SQL and the
// tools that read it (Python's sqlite3, pandas, R, the sqlite3 shell).
//
// The database holds the tables of what is stored (the components, the
// journal and reference entries, each mixture bank's data sets and their
// points, ACT's lines), a table of the profile's quantities and units, a
// table of which component stands in which slot of which data set (indexed
// by component, for finding data sets by substance), and one view per kind
// that reads like the kind's CSV export: the same columns under the same
// headings, the same rows in the same order, each value the one the CSV cell
// writes. The rows are taken from the CSV export itself as it is written, so
// that the two cannot disagree, and a damaged bank is refused as export
// refuses it.
#ifndef MORVEX_INSPECT_EXPORT_SQLITE_H_
#define MORVEX_INSPECT_EXPORT_SQLITE_H_

#include <string>
#include <vector>

#include "config/file_set.h"
#include "inspect/export_kinds.h"
#include "inspect/inspect_files.h"

namespace morvex::inspect {

// Whether this morvex-inspect was built with SQLite.
bool SqliteBuiltIn();

// The kinds of `what`: "ALL" for every kind, else one kind or several
// joined by commas ("VLE,HE"). UsageError for anything else.
std::vector<BankKind> SqliteKindsOf(const std::string& what);

// Writes the database of `kinds` (the component directory always, as the
// key of every data set's components) at `path`, whole or not at all: built
// in memory, then written as WriteWhole writes a file, after CheckOutputPath;
// a file already at `path` is replaced only with `force`. A build without
// SQLite refuses it (UsageError).
int ExportSqlite(BankFiles& files, const std::vector<BankKind>& kinds, const std::string& path,
                 bool force, const ExportMeanings& meanings);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXPORT_SQLITE_H_
