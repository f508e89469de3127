// The exports of each kind: what `export` writes of the stored data, in the
// kind's own export layout, as CSV or as JSON, refusing stored data that a
// build of the export would not give back.
#ifndef MORVEX_INSPECT_EXPORT_KINDS_H_
#define MORVEX_INSPECT_EXPORT_KINDS_H_

#include <functional>
#include <ostream>
#include <string>

#include "directory/entry_file.h"
#include "inspect/export_lines.h"
#include "inspect/field_headings.h"
#include "inspect/inspect_files.h"
#include "inspect/number_range.h"
#include "inspect/records.h"

namespace morvex::inspect {

// What the CSV and JSON exports say the fields mean: the profile's
// quantities and units (null: the field names alone), and the units the
// values are written in. The kinds' own exports ignore it.
struct ExportMeanings {
  const Profile* profile = nullptr;
  UnitChoice units = UnitChoice::kAsStored;

  FieldHeadings Of(ProfileKind kind, std::set<int64_t> kind_codes = {}) const {
    return profile == nullptr ? FieldHeadings()
                              : FieldHeadings(profile, kind, units, std::move(kind_codes));
  }
};

// The CSV headings of `columns` (the row keys, those of `meanings` fields
// headed by their quantities), and for JSON {field: meaning} of the fields.
std::vector<std::string> CsvHeadings(const std::vector<std::string>& columns,
                                     const FieldHeadings& meanings);
Json QuantitiesOf(const std::vector<std::string>& fields, const FieldHeadings& meanings);
// A row of record fields with each value in the unit its heading names.
Json RowInUnits(Json row, const FieldHeadings& meanings);

// The data sets in `range` of the packed bank `kind` (VLE, LLE, HE, GLE,
// CPE).
void ExportMixtureBank(BankFiles& files, BankKind kind, const NumberRange& range,
                       ExportFormat format, std::ostream& out, const ExportMeanings& meanings = {});
// The data sets of the packed bank `kind` as the JSON export writes them,
// taken by number in any order: the bank's files stay open, their reads
// cached, from one data set to the next.
std::function<Json(int64_t)> MixtureObjects(BankFiles& files, BankKind kind);
// The components in `range` of the pure component directory.
void ExportComponents(BankFiles& files, const NumberRange& range, ExportFormat format,
                      std::ostream& out, const ExportMeanings& meanings = {});
// The entries in `range` of the journal or a reference file (`what` names
// it in reports: "JOURNAL", "VLE REFERENCE").
void ExportEntries(const RecordSource& file, const EntryFileLayout& layout, const std::string& what,
                   const NumberRange& range, ExportFormat format, std::ostream& out,
                   const ExportMeanings& meanings = {}, ProfileKind kind = ProfileKind::kJournal);
// The lines of the ACT sets in `range`.
void ExportAct(BankFiles& files, const NumberRange& range, ExportFormat format, std::ostream& out,
               const ExportMeanings& meanings = {});

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXPORT_KINDS_H_
