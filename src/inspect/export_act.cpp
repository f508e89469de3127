// export ACT: the lines of the ACT sets written again through the export's
// line layout, after its two counts, or as CSV rows or JSON objects.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "banks/act_layout.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "inspect/export_kinds.h"
#include "inspect/records.h"

namespace morvex::inspect {

// Turns the range of sets into one run of index records, first_line to last_line, and writes that
// run in the format asked for. In the export format the text is gathered and checked before
// anything goes to `out`, so a bad line leaves no partial export; CSV and JSON rows are written as
// they are read.
void ExportAct(BankFiles& files, const NumberRange& range, ExportFormat format, std::ostream& out,
               const ExportMeanings& meanings) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  // Used only for its number of records, from which the filler lines are worked out.
  const RecordSource keys = SourceOf(files, BankKind::kAct, FileRole::kPackedDataFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  if (pointer.file != nullptr) pointer.file->CacheReads(kReadCacheBytes);
  if (index.file != nullptr) index.file->CacheReads(kReadCacheBytes);
  // The counters hold the next free number, so the count is one less: a counter of 501 means 500
  // stored lines. The same goes for the sets.
  const int64_t stored = PointerCounterOrFail(pointer, kNextNumberRecord) - 1;
  const int64_t sets = PointerCounterOrFail(pointer, kNextPositionRecord) - 1;
  // The build writes PointerFile records 11 to S+10, S the largest set and
  // sequence number it stores.
  const int64_t largest = pointer.whole_records() - (kFirstStartRecord - 1);
  // A PointerFile of 260 records gives S = 250. S has to fit the 16-bit limit and be no smaller
  // than the number of sets.
  if (largest < 1 || largest > INT16_MAX || largest < sets) {
    FailStored("ACT PointerFile " + pointer.path,
               "its " + std::to_string(pointer.whole_records()) +
                   " records give no S from 1 to 32767 that holds set " + std::to_string(sets));
  }
  const auto [first_set, last_set] = range.Within(sets);
  // Only a whole export can be compared with the stored line count or be given filler lines.
  const bool whole = first_set == 1 && last_set == sets;
  // The lines of the sets asked for: the index records from the first line
  // of the first set to the last line of the last.
  int64_t first_line = 0;
  int64_t last_line = -1;
  for (int64_t set = first_set; set <= last_set; ++set) {
    const auto [first, last] = ActSetLinesOf(pointer, set);
    if (first == 0) continue;
    if (first_line == 0) first_line = first;
    last_line = last;
  }
  if (whole && (first_line != 1 || last_line != stored)) {
    FailStored("ACT PointerFile " + pointer.path, "its sets hold the lines " +
                                                      std::to_string(first_line) + " to " +
                                                      std::to_string(last_line) + ", not the " +
                                                      std::to_string(stored) + " lines it counts");
  }
  // Reached only for part of the sets, since a whole export without lines has already failed
  // above.
  if (first_line == 0) {
    throw UsageError("ACT sets " + std::to_string(first_set) + " to " + std::to_string(last_set) +
                     " hold no line");
  }

  if (format != ExportFormat::kExport) {
    std::vector<std::string> columns = {"record"};
    for (const RecordField& field : kActIndexRecord) columns.emplace_back(field.name);
    const FieldHeadings headings = meanings.Of(ProfileKind::kAct);
    RowWriter rows(out, format, columns, CsvHeadings(columns, headings));
    for (int64_t line = first_line; line <= last_line; ++line) {
      Json row = {{"record", line}};
      for (const Json& field : FieldRows(RecordOrFail(index, line), kActIndexRecord)) {
        row[field["field"].get<std::string>()] = field["value"];
      }
      row = RowInUnits(std::move(row), headings);
      // In JSON each line says what its fields mean.
      if (format == ExportFormat::kJson && !headings.field_names()) {
        // The first column is left out because it is the record number, not a stored field.
        row["quantities"] = QuantitiesOf({columns.begin() + 1, columns.end()}, headings);
      }
      rows.Row(row);
    }
    rows.Finish();
    return;
  }

  const Layout data_line = Layout::Parse(kActDataLineLayout);
  // Held back because the two counts come first in the export, and the line count depends on
  // largest_key, known only after the last line is read.
  std::ostringstream lines;
  int64_t largest_key = 0;
  for (int64_t line = first_line; line <= last_line; ++line) {
    const std::vector<std::byte> record = RecordOrFail(index, line);
    const std::string what = "ACT line " + std::to_string(line);
    // Both numbers must lie within the S written at the head of the export. A set number of 0
    // would also turn a stored line into one that the build does not store.
    for (ActLineField field : {ActLineField::kSetNumber, ActLineField::kSequenceNumber}) {
      const int64_t value = DecodeInteger(record, ActIndexField(field));
      if (value < 1 || value > largest) {
        FailStored(what, std::string(ActIndexField(field).name) + " " + std::to_string(value) +
                             " lies outside 1 to S = " + std::to_string(largest));
      }
    }
    largest_key =
        std::max(largest_key, DecodeInteger(record, ActIndexField(ActLineField::kLineKey)));
    LineWriter writer(data_line, what);
    // The fields are written in the order of the line layout. An empty entry is a column with no
    // stored value, and a 0 keeps its place.
    for (const std::optional<ActLineField>& field : kActDataLineFields) {
      if (!field) {
        writer.Integer(0, "a value not kept");
        continue;
      }
      const RecordField& stored_field = ActIndexField(*field);
      if (IsRealType(stored_field.type)) {
        writer.Real(DecodeReal(record, stored_field), true, stored_field.name);
      } else {
        writer.Integer(DecodeInteger(record, stored_field), stored_field.name);
      }
    }
    lines << writer.Finish() << '\n';
  }
  // The build writes PackedDataFile records 1 to L, L the export's line
  // count: lines it does not store (set number 0) make up the count.
  int64_t line_count = last_line - first_line + 1;
  int64_t fillers = 0;
  // With 500 lines, a largest key of 510 and 520 records, 20 fillers are added. If the largest key
  // were 520, the keys would already account for the file's length and none would be.
  if (whole && keys.whole_records() > std::max(line_count, largest_key)) {
    fillers = keys.whole_records() - line_count;
  }
  // Checked before the first write, and with the fillers counted, because they are part of L.
  if (line_count + fillers > INT16_MAX) {
    throw UsageError("ACT: an export of " + std::to_string(line_count + fillers) +
                     " lines cannot be written: L is at most 32767");
  }
  // L comes first, then S. S stays that of the whole bank even when only some sets are exported,
  // so the set numbers kept in the lines still lie within it.
  out << FormatInteger(line_count + fillers, kActExportCountWidth) << '\n'
      << FormatInteger(largest, kActExportCountWidth) << '\n'
      << lines.str();
  for (int64_t i = 0; i < fillers; ++i) {
    LineWriter writer(data_line, "ACT");
    writer.Integer(0, "setNumber");  // 0: not stored
    writer.Integer(0, "sequenceNumber");
    out << writer.Finish() << '\n';
  }
}

}  // namespace morvex::inspect
