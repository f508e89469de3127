/*
 * Turns values and layout fields into text, and reads records for the exporters with a refusal
 * where data is missing. RecordOrFail throws when a file is too short, FailStored when a record
 * was read but an export could not give it back. CsvHeadings, QuantitiesOf and RowInUnits all ask
 * a FieldHeadings, and callers pass the same one to each so that a heading and the values under it
 * agree on the unit.
 */
#include "inspect/export_lines.h"

#include <charconv>

#include "banks/pointer_file.h"
#include "inspect/export_kinds.h"

namespace morvex::inspect {

// to_chars without a precision gives the fewest digits that read back to the same value, in any
// locale.
std::string ShortestText(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
}
// A single needs its own overload: 0.1f gives 0.1 here, but widened to double it would give
// 0.10000000149011612.
std::string ShortestText(float value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

// Columns count from 1 and the last one is included: F10.4 from column 11 ends at 11 + 10 - 1 =
// 20.
std::string FieldName(const Layout::ValueField& field) {
  const char letter = field.format.kind == FieldKind::kInteger ? 'I'
                      : field.format.kind == FieldKind::kReal  ? 'F'
                                                               : 'A';
  std::string name = letter + std::to_string(field.format.width);
  if (field.format.kind == FieldKind::kReal) name += "." + std::to_string(field.format.decimals);
  return name + " field (columns " + std::to_string(field.first_column) + "-" +
         std::to_string(field.first_column + field.format.width - 1) + ")";
}

std::string CsvCell(const Json& value) {
  // RowWriter passes null for a column the row does not have, which leaves the cell empty.
  if (value.is_null()) return "";
  if (!value.is_string()) return value.dump();
  const std::string text = Utf8Text(value.get_ref<const std::string&>());
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside a quoted cell is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::vector<std::string> CsvHeadings(const std::vector<std::string>& columns,
                                     const FieldHeadings& meanings) {
  std::vector<std::string> headings;
  for (const std::string& column : columns) headings.push_back(meanings.Heading(column));
  return headings;
}

Json QuantitiesOf(const std::vector<std::string>& fields, const FieldHeadings& meanings) {
  Json quantities = Json::object();
  for (const std::string& field : fields) quantities[field] = meanings.Describe(field);
  return quantities;
}

Json RowInUnits(Json row, const FieldHeadings& meanings) {
  if (!meanings.si()) return row;
  for (auto item : row.items()) item.value() = meanings.Value(item.key(), item.value());
  return row;
}

std::string TrimmedRight(std::string text) {
  // For text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// ---------------------------------------------------------------------------
// Reading what is stored.

std::vector<std::byte> RecordOrFail(const RecordSource& source, int64_t number) {
  std::optional<std::vector<std::byte>> bytes = source.Read(number);
  if (!bytes) {
    throw UsageError(source.label + " " + source.path + " ends before record " +
                     std::to_string(number));
  }
  return std::move(*bytes);
}

ActSetLines ActSetLinesOf(const RecordSource& pointer, int64_t set) {
  const int64_t record = kNextPositionRecord + set;
  const std::vector<std::byte> bytes = RecordOrFail(pointer, record);
  const PointerRecordLayout layout = PointerRecordFields(true, record);
  return {DecodeInteger(bytes, layout.first), DecodeInteger(bytes, layout.second)};
}

// Stored data that a build of the export would not give back.
[[noreturn]] void FailStored(const std::string& what, const std::string& why) {
  throw UsageError(what + ": " + why +
                   "; a build of the export would not give it back (morvex-inspect check "
                   "tells more)");
}

}  // namespace morvex::inspect
