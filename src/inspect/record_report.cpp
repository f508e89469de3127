#include "inspect/record_report.h"

#include "common/columns.h"

namespace morvex::inspect {

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Json FileOf(const RecordSource& file) { return {{"file", file.label}, {"path", file.path}}; }

Json Place(const RecordSource& file, int64_t record) {
  Json place = FileOf(file);
  place["record"] = record;
  place["byte"] = file.OffsetOf(record);
  return place;
}

// The rows of a packed header or an index record through a bank's fields.
Json BinaryFieldRows(std::span<const std::byte> bytes, const std::vector<BinaryField>& fields) {
  Json rows = Json::array();
  for (const BinaryField& field : fields) {
    rows.push_back({{"offset", field.offset},
                    {"type", TypeName(field.type)},
                    {"field", HeaderFieldName(field.field)},
                    {"value", DecodedValue(bytes, field.offset, field.type)}});
  }
  return rows;
}

// The values of a record as one table row (record number first).
Json RowOf(int64_t record, std::span<const std::byte> bytes, std::span<const RecordField> fields) {
  Json row = {{"record", record}};
  for (const Json& field : FieldRows(bytes, fields)) row[field["field"]] = field["value"];
  return row;
}

Json RowOf(int64_t record, std::span<const std::byte> bytes,
           const std::vector<BinaryField>& fields) {
  Json row = {{"record", record}};
  for (const Json& field : BinaryFieldRows(bytes, fields)) row[field["field"]] = field["value"];
  return row;
}

// An entry record's code and text, as a reader takes them.
Json EntryOf(std::span<const std::byte> bytes, const EntryFileLayout& layout) {
  const std::string record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string code_text = record.substr(0, static_cast<size_t>(layout.code_width));
  const FieldValue<int64_t> code = ReadIntegerField(code_text);
  return {{"code", code.ok ? Json(code.value) : Json(code_text)},
          {"text", Trimmed(record.substr(static_cast<size_t>(layout.code_width)))}};
}

// N, from record 10 of an entry file; nothing when it cannot be read.
std::optional<int64_t> EntryCount(const RecordSource& file) {
  std::optional<std::vector<std::byte>> header = file.Read(kEntryHeaderRecord);
  if (!header) return std::nullopt;
  const FieldValue<int64_t> count = ReadIntegerField(
      std::string_view(reinterpret_cast<const char*>(header->data()), kCountLineWidth));
  if (!count.ok) return std::nullopt;
  return count.value - 1;
}

// The cells of a row of one record for the text table of `headings`.
std::vector<TableCell> CellsOf(const Json& row, const std::vector<std::string>& headings) {
  std::vector<TableCell> cells;
  for (const std::string& heading : headings) {
    cells.push_back(row.contains(heading) ? CellOf(row[heading]) : TableCell{"-", true});
  }
  return cells;
}

}  // namespace morvex::inspect
