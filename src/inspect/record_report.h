// The parts of the reports of summary, show and dump that are made of
// stored records: where a record lies, its fields as rows, an entry's code
// and text, and a report whose rows are streamed rather than kept.
#ifndef MORVEX_INSPECT_RECORD_REPORT_H_
#define MORVEX_INSPECT_RECORD_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "banks/mixture_codec.h"
#include "common/record_layout.h"
#include "directory/entry_file.h"
#include "inspect/inspector.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {

constexpr int64_t kEntryHeaderRecord = 10;  // an entry file's count, N+1

// `text` without its trailing blanks.
std::string Trimmed(std::string text);
// The file a record lies in, and the record and its first byte there.
Json FileOf(const RecordSource& file);
Json Place(const RecordSource& file, int64_t record);

// The rows of a packed header or an index record through a bank's fields.
Json BinaryFieldRows(std::span<const std::byte> bytes, const std::vector<BinaryField>& fields);

// The values of a record as one table row (record number first).
Json RowOf(int64_t record, std::span<const std::byte> bytes, std::span<const RecordField> fields);
Json RowOf(int64_t record, std::span<const std::byte> bytes,
           const std::vector<BinaryField>& fields);

// An entry record's code and text, as a reader takes them.
Json EntryOf(std::span<const std::byte> bytes, const EntryFileLayout& layout);

// N, from record 10 of an entry file; nothing when it cannot be read.
std::optional<int64_t> EntryCount(const RecordSource& file);

// The cells of a row of one record for the text table of `headings`.
std::vector<TableCell> CellsOf(const Json& row, const std::vector<std::string>& headings);

// Writes the object `head` followed by a member `name` holding the rows
// `rows` makes of records first to last, as the report writer writes the
// whole object, without keeping the rows: as text the members of `head`,
// then `name` and the rows as a table (or, not `table`, each row's own
// text, a blank line between two); as JSON the object with the rows last.
template <typename Rows>
void WriteWithRows(const Output& output, const Json& head, const std::string& name, Rows& rows,
                   int64_t first, int64_t last, bool table) {
  if (output.json) {
    std::string text = JsonText(head, 2);
    text.erase(text.size() - 2);  // the object's end, "\n}"
    output.out << text << ",\n  " << JsonText(Json(name)) << ": [";
    const int64_t written = rows.WriteJson(first, last, output.out);
    output.out << (written == 0 ? "]" : "\n  ]") << "\n}\n";
    return;
  }
  WriteText(output.out, head);
  if (!table) {
    if (last >= first) {
      output.out << name << '\n';
      rows.WriteTexts(first, last, output.out);
    }
    return;
  }
  int64_t count = 0;
  const TableColumns columns = rows.Measure(first, last, &count);
  if (count > 0) {
    output.out << name << '\n';
    rows.Write(first, last, columns, output.out);
  }
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_RECORD_REPORT_H_
