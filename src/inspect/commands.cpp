// morvex-inspect summary, show and dump.
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "banks/act_layout.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "common/failure.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/component_names.h"
#include "inspect/inspector.h"
#include "inspect/number_range.h"
#include "inspect/record_rows.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {
namespace {

// Entry n is kept n records after this one, so entry 1 is in record 11.
constexpr int64_t kEntryHeaderRecord = 10;  // an entry file's count, N+1

std::string Upper(std::string text) {
  // toupper is defined only for values an unsigned char can hold (and EOF), so a char above 127
  // must not reach it as a negative number.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(std::string text) {
  // For text that is all blanks, or empty, find_last_not_of gives npos; adding 1 wraps it to 0 and
  // the whole text is erased.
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
  // The members are named as the fields are, and those names serve as the column headings that
  // CellsOf looks up later.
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
  // A code that does not read as an integer is reported as its raw characters, so that a damaged
  // entry can still be looked at.
  return {{"code", code.ok ? Json(code.value) : Json(code_text)},
          {"text", Trimmed(record.substr(static_cast<size_t>(layout.code_width)))}};
}

// N, from record 10 of an entry file; nothing when it cannot be read.
std::optional<int64_t> EntryCount(const RecordSource& file) {
  std::optional<std::vector<std::byte>> header = file.Read(kEntryHeaderRecord);
  if (!header) return std::nullopt;
  // Only the first kCountLineWidth bytes of the record are the count; what follows them is not
  // looked at.
  const FieldValue<int64_t> count = ReadIntegerField(
      std::string_view(reinterpret_cast<const char*>(header->data()), kCountLineWidth));
  if (!count.ok) return std::nullopt;
  // The record holds one more than the number of entries: a stored 42 means 41 entries.
  return count.value - 1;
}

// A value that could not be read becomes a JSON null, which keeps the member in the report.
Json Optional(std::optional<int64_t> value) { return value ? Json(*value) : Json(); }

// Reads the first field of a pointer record by the layout that is not ACT's; the summary takes
// ACT's two counters through it as well. Nothing comes back when the record cannot be read.
std::optional<int64_t> PointerCounter(const RecordSource& pointer, int64_t record) {
  std::optional<std::vector<std::byte>> bytes = pointer.Read(record);
  if (!bytes) return std::nullopt;
  return DecodeInteger(*bytes, PointerRecordFields(false, record).first);
}

// Reports one kind: first its counters, then a row for each file of its plan. A counter whose
// record cannot be had is null, so one missing file does not keep the other kinds out of the
// summary.
Json SummaryOf(BankFiles& files, BankKind kind) {
  BankFileSet& set = files.Set(kind);
  Json summary = {{"kind", KindName(kind)}};
  switch (kind) {
    case BankKind::kComponentDirectory: {
      const RecordSource stoff = SourceOf(files, kind, FileRole::kStoffDat);
      std::optional<std::vector<std::byte>> header = stoff.Read(1);
      // Record 1 names the last record in use, and component n is in record n + 1, so a stored 101
      // means that the last component is 100.
      summary["lastComponentNumber"] =
          header ? Json(DecodeInteger(*header, kStoffLastRecordField) - 1) : Json();
      break;
    }
    case BankKind::kJournal:
      summary["entries"] = Optional(EntryCount(SourceOf(files, kind, FileRole::kJournalDat)));
      break;
    case BankKind::kAct: {
      const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
      // ACT counts two things: the record that holds the next data set number in the other mixture
      // banks counts its lines, and the one that holds their next position counts its sets. Both
      // name the next free number, hence the 1 taken off below.
      const std::optional<int64_t> next_line = PointerCounter(pointer, kNextNumberRecord);
      const std::optional<int64_t> next_set = PointerCounter(pointer, kNextPositionRecord);
      summary["lines"] = next_line ? Json(*next_line - 1) : Json();
      summary["sets"] = next_set ? Json(*next_set - 1) : Json();
      break;
    }
    // The mixture banks other than ACT, which have one counter of data sets.
    default: {
      const std::optional<int64_t> next =
          PointerCounter(SourceOf(files, kind, FileRole::kPointerFile), kNextNumberRecord);
      summary["dataSets"] = next ? Json(*next - 1) : Json();
      break;
    }
  }
  if (IsMixtureBank(kind)) {
    summary["referenceEntries"] =
        Optional(EntryCount(SourceOf(files, kind, FileRole::kReferenceFile)));
  }
  Json rows = Json::array();
  for (const PlannedFile& planned : set.plan.files) {
    const FileRole role = planned.role;
    const FileState& state = files.State(planned.path);
    Json row = {{"file", planned.label}, {"path", planned.path}, {"exists", state.exists}};
    // Null tells a file that is missing or cannot be read from an empty one, which shows 0.
    row["bytes"] = state.exists && state.readable ? Json(state.size) : Json();
    row["records"] = Json();
    // An export is not read here: one that is no regular file shows no size.
    if (planned.form == FileForm::kRecords) {
      const RecordSource source = SourceOf(files, kind, role);
      if (state.exists && source.file != nullptr) {
        const auto length = static_cast<uint64_t>(source.record_length());
        // Rounded up, so a last record that is cut short counts too: 600 bytes in records of 256
        // give 3, though only 2 are whole.
        row["records"] = (source.size + length - 1) / length;
      }
    }
    rows.push_back(std::move(row));
  }
  summary["files"] = std::move(rows);
  return summary;
}

// Follows a data set from its pointer record to its packed header and points, with its index
// record beside them. A number or a start position that cannot be used throws UsageError; damage
// found after that is written into the report, which is returned as far as it got. `kind` must be
// a mixture bank, as its description is used unchecked.
Json ShowDataSet(BankFiles& files, BankKind kind, int64_t number, bool json) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const RecordSource packed = SourceOf(files, kind, FileRole::kPackedDataFile);
  const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
  // The counter is the next number to be given out, so the highest one in use is one less: a
  // counter of 8 admits data sets up to 7.
  CheckedNumber(number, PointerCounterOrFail(pointer, kNextNumberRecord) - 1, NumberedName(kind));
  // The start positions follow the position counter, one record for each data set, so data set 1
  // has the record right after it.
  const int64_t start_record = kNextPositionRecord + number;
  std::optional<std::vector<std::byte>> start_bytes = pointer.Read(start_record);
  if (!start_bytes)
    throw UsageError(pointer.label + " " + pointer.path + " ends before record " +
                     std::to_string(start_record));
  const int64_t start = DecodeInteger(*start_bytes, PointerRecordFields(false, start_record).first);

  Json report = {{"bank", KindName(kind)}, {"dataSet", number}};
  Json start_place = Place(pointer, start_record);
  start_place["startPosition"] = start;
  report["pointerRecord"] = std::move(start_place);

  Json index_place = Place(index, number);
  std::optional<std::vector<std::byte>> index_record = index.Read(number);
  // A missing index record is reported but does not end the report: the packed data are found
  // through the pointer record alone.
  index_place["fields"] =
      index_record ? BinaryFieldRows(*index_record, bank.index_record) : Json("missing");
  report["indexRecord"] = std::move(index_place);
  if (index_record) {
    HeaderValues values;
    DecodeFields(bank.index_record, *index_record, &values);
    report["components"] = ComponentNames(files).Describe(ComponentNumbersOf(bank, values), !json);
  }

  // A damaged pointer record can hold any integer, so the position is checked before a record or
  // byte is worked out from it; 1 and kMostPosition themselves pass.
  if (start < 1 || start > kMostPosition) {
    throw UsageError("startPosition " + std::to_string(start) + " is no position");
  }
  PackedElements elements(packed);
  // The first of two reads: without counts it serves for the header only, whose counts have to be
  // checked before the points are read by them.
  const PackedDataSet data_set = ReadPackedDataSet(bank, elements, start, nullptr);
  Json header = FileOf(packed);
  header["position"] = start;
  header["record"] = RecordOfElement(start);
  header["byte"] = ByteOfElement(start);
  // An element takes two bytes, so a packed header of 20 elements needs 40; fewer mean that the
  // file ended inside it and its fields cannot be decoded.
  if (static_cast<int64_t>(data_set.header.size()) < 2 * bank.packed_header_elements) {
    header["fields"] = "runs past the end of the file";
    report["packedHeader"] = std::move(header);
    return report;
  }
  header["fields"] = BinaryFieldRows(data_set.header, bank.packed_header);
  report["packedHeader"] = std::move(header);
  // Counts beyond the bank's limits stop the report here, with the reason in place of the points,
  // as they would otherwise decide how much the second read takes.
  const std::string outside = CountsOutsideLimits(bank, data_set.header_values);
  if (!outside.empty()) {
    report["points"] = "not read: " + outside;
    return report;
  }
  // The points as the reader takes them: the counts of the header just read.
  const PackedDataSet with_points =
      ReadPackedDataSet(bank, elements, start, &data_set.header_values);
  Json points = Json::array();
  for (size_t i = 0; i < with_points.points.size(); ++i) {
    points.push_back(
        PointRow(bank, data_set.header_values, static_cast<int64_t>(i) + 1, with_points.points[i]));
  }
  report["points"] = std::move(points);
  if (with_points.complete) {
    // The element right after this data set: a start of 101 and 40 elements give 141.
    report["nextPosition"] = start + with_points.elements;
  } else {
    // The points read before the file ended stay in the report; this member tells where the data
    // broke off.
    report["incomplete"] =
        "the file ends at element " + std::to_string(with_points.first_missing_element);
  }
  return report;
}

// Writes the object `head` followed by a member `name` holding the rows
// `rows` makes of records first to last, as the report writer writes the
// whole object, without keeping the rows: as text the members of `head`,
// then `name` and the rows as a table (or, not `table`, each row's own
// text, a blank line between two); as JSON the object with the rows last.
template <typename Rows>
void WriteWithRows(const Output& output, const Json& head, const std::string& name, Rows& rows,
                   int64_t first, int64_t last, bool table) {
  // The JSON is put together by hand, since the rows go to the stream as they are made and are
  // never held as one object.
  if (output.json) {
    std::string text = JsonText(head, 2);
    // With its closing lines gone the object is open for one more member. `head` must have a
    // member of its own: an empty object has no line break before its brace, and the comma written
    // next would follow nothing.
    text.erase(text.size() - 2);  // the object's end, "\n}"
    output.out << text << ",\n  " << JsonText(Json(name)) << ": [";
    const int64_t written = rows.WriteJson(first, last, output.out);
    // WriteJson returns how many rows it wrote; with none the array closes on the same line, as
    // "[]".
    output.out << (written == 0 ? "]" : "\n  ]") << "\n}\n";
    return;
  }
  WriteText(output.out, head);
  if (!table) {
    // An empty range writes nothing at all, not even the name.
    if (last >= first) {
      output.out << name << '\n';
      rows.WriteTexts(first, last, output.out);
    }
    return;
  }
  int64_t count = 0;
  // The column widths depend on every row, so the range is gone through once to measure and again
  // to write, which spares keeping the rows in memory.
  const TableColumns columns = rows.Measure(first, last, &count);
  // Records in the range need not yield rows, as Dump leaves out rows of zeros; the name is
  // written only when at least one row follows it.
  if (count > 0) {
    output.out << name << '\n';
    rows.Write(first, last, columns, output.out);
  }
}

// The cells of a row of one record for the text table of `headings`.
std::vector<TableCell> CellsOf(const Json& row, const std::vector<std::string>& headings) {
  std::vector<TableCell> cells;
  for (const std::string& heading : headings) {
    // A heading the row has no member for still takes a cell, so the cells after it stay under
    // their own headings.
    cells.push_back(row.contains(heading) ? CellOf(row[heading]) : TableCell{"-", true});
  }
  return cells;
}

// Writes the report itself instead of returning it as the other Show functions do, because the
// lines of the set are streamed behind its head.
void ShowActSet(BankFiles& files, int64_t number, const Output& output) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  // In ACT's pointer file this record holds the next set number, so the last set is one less.
  CheckedNumber(number, PointerCounterOrFail(pointer, kNextPositionRecord) - 1,
                NumberedName(BankKind::kAct));
  const int64_t record = kNextPositionRecord + number;
  std::optional<std::vector<std::byte>> range = pointer.Read(record);
  if (!range)
    throw UsageError(pointer.label + " " + pointer.path + " ends before record " +
                     std::to_string(record));
  // An ACT set record holds two numbers, the first and last line of the set; the members below
  // take their names from the layout.
  const PointerRecordLayout layout = PointerRecordFields(true, record);
  const int64_t first = DecodeInteger(*range, layout.first);
  const int64_t last = DecodeInteger(*range, layout.second);
  Json report = {{"bank", "ACT"}, {"set", number}};
  Json place = Place(pointer, record);
  place[std::string(layout.first.name)] = first;
  place[std::string(layout.second.name)] = last;
  report["pointerRecord"] = std::move(place);
  // The set's lines, as far as the DataSetIndexFile holds them, streamed:
  // a damaged record may claim millions.
  std::vector<std::string> headings = {"record"};
  // These are the names RowOf gives its members, so each cell of a line is found under its
  // heading. The row function refers to this list, which must therefore outlive `rows`.
  for (const RecordField& field : kActIndexRecord) headings.emplace_back(field.name);
  auto rows = MakeRecordRows(index, 1, headings, RowSink::JsonRows::kIndented, 2,
                             [&](std::span<const std::byte> bytes, int64_t line, RowSink& sink) {
                               const Json row = RowOf(line, bytes, kActIndexRecord);
                               if (sink.json()) {
                                 sink.Add(row);
                               } else {
                                 sink.Add(CellsOf(row, headings));
                               }
                             });
  // The range is cut to the lines that exist: a record claiming 0 to 5000000 over an index of 1200
  // whole records lists 1 to 1200. A last line before the first lists nothing.
  WriteWithRows(output, report, "lines", rows, std::max<int64_t>(first, 1),
                std::min(last, index.whole_records()), true);
}

Json ShowComponent(BankFiles& files, int64_t number) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  const std::optional<std::vector<std::byte>> header = stoff.Read(1);
  // The header gives the upper bound for the number. When it cannot be read the component is still
  // looked for, and whether its record exists decides.
  if (header) {
    CheckedNumber(number, DecodeInteger(*header, kStoffLastRecordField) - 1,
                  NumberedName(BankKind::kComponentDirectory));
  } else if (number < 1) {
    // With no header only the lower bound can be held to; it keeps a negative number from asking
    // for a record before the first.
    throw UsageError("component numbers start at 1");
  }
  // Record 1 is the header, so component n is in record n + 1.
  std::optional<std::vector<std::byte>> bytes = stoff.Read(number + 1);
  if (!bytes) {
    throw UsageError(stoff.label + " " + stoff.path + " holds no record " +
                     std::to_string(number + 1) + " for component " + std::to_string(number));
  }
  Json report = {{"component", number}};
  Json place = Place(stoff, number + 1);
  place["fields"] = FieldRows(*bytes, kStoffComponentRecord);
  report["record"] = std::move(place);
  return report;
}

// Serves JOURNAL.DAT and the reference files alike; `layout` has to be that of `file`, as it tells
// where the code ends and the text begins, and `what` names the entry to CheckedNumber.
Json ShowEntry(const RecordSource& file, const EntryFileLayout& layout, int64_t number,
               const std::string& what) {
  const std::optional<int64_t> count = EntryCount(file);
  // Unlike the summary, which shows null here, this cannot go on without the count, as the number
  // asked for is checked against it.
  if (!count) throw UsageError(file.label + " " + file.path + " holds no entry count in record 10");
  CheckedNumber(number, *count, what);
  // Entry 3, for example, is in record 13.
  std::optional<std::vector<std::byte>> bytes = file.Read(kEntryHeaderRecord + number);
  if (!bytes) {
    throw UsageError(file.label + " " + file.path + " ends before record " +
                     std::to_string(kEntryHeaderRecord + number));
  }
  Json report = Place(file, kEntryHeaderRecord + number);
  report["entries"] = *count;
  report["entry"] = number;
  report.update(EntryOf(*bytes, layout));
  return report;
}

// The records of a file opened by path, with the layout of `role`.
struct DumpLayout {
  int64_t record_length;
  std::byte fill;
};

// Finds the record length and fill byte for a role named on the command line. The role has to be
// spelled exactly as below, upper and lower case included, and an unknown one throws UsageError.
DumpLayout DumpLayoutOf(const std::string& role, std::optional<BankKind> bank) {
  // A bank that is not a mixture bank counts as none given: PointerFile with JOURNAL is laid out
  // by the plan of VLE, while PackedDataFile with it is refused.
  const std::optional<BankKind> mixture =
      bank && IsMixtureBank(*bank) ? bank : std::optional<BankKind>();
  auto needs_bank = [&] {
    if (!mixture) {
      throw UsageError("dump --as " + role + " needs --bank VLE, LLE, HE, ACT, GLE or CPE");
    }
    return *mixture;
  };
  // The record length and fill come from the plan of a kind that has the
  // role; a role whose records are alike in every bank needs no bank.
  BankKind kind = mixture.value_or(BankKind::kVle);
  // Set in each branch below but the last, which throws, so it has a value when the plan is asked
  // for it.
  FileRole file_role;
  if (role == "PointerFile") {
    file_role = FileRole::kPointerFile;
  } else if (role == "PackedDataFile") {
    file_role = FileRole::kPackedDataFile;
    kind = needs_bank();
  } else if (role == "DataSetIndexFile") {
    file_role = FileRole::kDataSetIndexFile;
    kind = needs_bank();
  } else if (role == "ReferenceFile") {
    file_role = FileRole::kReferenceFile;
  } else if (role == "JOURNAL.DAT") {
    file_role = FileRole::kJournalDat;
    // The kind is fixed by the role here, whatever bank was given, since only this kind's plan is
    // asked for the file.
    kind = BankKind::kJournal;
  } else if (role == "STOFF.DAT") {
    file_role = FileRole::kStoffDat;
    kind = BankKind::kComponentDirectory;
  } else {
    throw UsageError(
        "dump --as takes PointerFile, PackedDataFile, DataSetIndexFile, "
        "ReferenceFile, JOURNAL.DAT or STOFF.DAT, not " +
        role);
  }
  // The name file is left empty because only the record length and fill are taken from the plan,
  // never a path.
  const FilePlan plan = PlanFileSet(kind, NameFile());
  const PlannedFile& file = plan.Of(file_role);
  return {file.record_length, file.fill};
}

// Takes an even number of bytes, as they are read in pairs. The bytes 34 12 come out as "1234",
// with a blank between one element and the next.
std::string HexOf(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    if (i > 0) hex += ' ';
    // An element as the number it holds: its high byte first.
    for (size_t j : {i + 1, i}) {
      const auto byte = std::to_integer<unsigned>(bytes[j]);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
  }
  return hex;
}

Json DumpRecord(const std::string& role, std::optional<BankKind> bank, int64_t number,
                std::span<const std::byte> bytes) {
  // An absent bank compares unequal to ACT, so a pointer file dumped without --bank is read by the
  // layout of the other banks.
  const bool act = bank == BankKind::kAct;
  if (role == "PointerFile") {
    const PointerRecordLayout layout = PointerRecordFields(act, number);
    return {{"record", number},
            {"holds", layout.first.name},
            {"value", DecodeInteger(bytes, layout.first)},
            {"second", DecodeInteger(bytes, layout.second)}};
  }
  if (role == "DataSetIndexFile") {
    // The bank is certain to be a mixture bank here, because DumpLayoutOf has refused this role
    // without one.
    return act ? RowOf(number, bytes, kActIndexRecord)
               : RowOf(number, bytes, MixtureBankOf(*bank)->index_record);
  }
  if (role == "ReferenceFile" || role == "JOURNAL.DAT") {
    const EntryFileLayout& layout =
        role == "ReferenceFile" ? kReferenceFileLayout : kJournalFileLayout;
    if (number == kEntryHeaderRecord) {
      const std::string count(reinterpret_cast<const char*>(bytes.data()), kCountLineWidth);
      // Keeps the same three members as an entry's row, with a null code, because all rows share
      // the headings taken from the first one. The text shows the count as stored, one above the
      // number of entries.
      return {{"record", number}, {"code", Json()}, {"text", "entry count + 1: " + Trimmed(count)}};
    }
    Json row = {{"record", number}};
    row.update(EntryOf(bytes, layout));
    return row;
  }
  // STOFF.DAT
  if (number == 1) {
    // The header has no component, only the number of the last record.
    return {{"record", 1},
            {"fields", {{"lastRecord", DecodeInteger(bytes, kStoffLastRecordField)}}}};
  }
  Json fields = Json::object();
  for (const Json& field : FieldRows(bytes, kStoffComponentRecord)) {
    fields[field["field"].get<std::string>()] = field["value"];
  }
  // Record 1 is the header, so record 2 holds component 1.
  return {{"record", number}, {"component", number - 1}, {"fields", std::move(fields)}};
}

}  // namespace

void Output::Write(const Json& report) const {
  if (json) {
    WriteJson(out, report);
  } else {
    WriteText(out, report);
  }
}

// Takes a kind by name in upper or lower case, or by its number. The number is compared as text,
// so "3" is found but "03" is not.
BankKind ParseKind(const std::string& name) {
  const std::string upper = Upper(name);
  for (int kind = 1; kind <= kKindCount; ++kind) {
    const auto bank_kind = static_cast<BankKind>(kind);
    if (upper == std::to_string(kind) || upper == KindName(bank_kind)) return bank_kind;
  }
  // A second name for the component directory, beside the COMPONENT that KindName gives.
  if (upper == "STOFF") return BankKind::kComponentDirectory;
  throw UsageError("no kind is called " + name +
                   "; the kinds are COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE, CPE (or 1 to 8)");
}

std::string KindName(BankKind kind) {
  if (kind == BankKind::kComponentDirectory) return "COMPONENT";
  if (kind == BankKind::kJournal) return "JOURNAL";
  std::string code(BankCode(kind));
  // The code may have blanks in front; without them it is the name that reports show and that
  // ParseKind compares with.
  return code.substr(code.find_first_not_of(' '));
}

// These names must match the ones DumpLayoutOf compares with: one added only here would still end
// in its UsageError. The list is built at the first call and lasts until the program ends, so the
// reference stays valid.
const std::vector<std::string>& DumpRoles() {
  static const std::vector<std::string> kRoles = {"PointerFile",      "PackedDataFile",
                                                  "DataSetIndexFile", "ReferenceFile",
                                                  "JOURNAL.DAT",      "STOFF.DAT"};
  return kRoles;
}

int Summary(BankFiles& files, const Output& output) {
  Json kinds = Json::array();
  // Relies on the kinds being numbered from 1 to kKindCount without a gap, as ParseKind does.
  for (int kind = 1; kind <= kKindCount; ++kind) {
    kinds.push_back(SummaryOf(files, static_cast<BankKind>(kind)));
  }
  // JSON gets an object with the kinds as its one member, while the text form writes the list
  // itself.
  output.Write(output.json ? Json{{"kinds", std::move(kinds)}} : kinds);
  return 0;
}

int Show(BankFiles& files, BankKind kind, int64_t number, const Output& output) {
  switch (kind) {
    case BankKind::kComponentDirectory:
      output.Write(ShowComponent(files, number));
      break;
    case BankKind::kJournal:
      output.Write(ShowEntry(SourceOf(files, kind, FileRole::kJournalDat), kJournalFileLayout,
                             number, NumberedName(kind)));
      break;
    case BankKind::kAct:
      // The one case that takes `output` whole, as it streams its lines; the others build the full
      // report first and write it here.
      ShowActSet(files, number, output);
      break;
    default:
      output.Write(ShowDataSet(files, kind, number, output.json));
      break;
  }
  return 0;
}

int ShowReference(BankFiles& files, BankKind bank, int64_t number, const Output& output) {
  // Checked before the file is asked for, since the component directory and the journal have no
  // such role.
  if (!IsMixtureBank(bank)) throw UsageError("only the mixture banks have reference files");
  Json report = {{"bank", KindName(bank)}};
  report.update(ShowEntry(SourceOf(files, bank, FileRole::kReferenceFile), kReferenceFileLayout,
                          number, KindName(bank) + " reference entry"));
  output.Write(report);
  return 0;
}

// Needs no name file: the path gives the file, and `role` and `bank` tell how its records are laid
// out.
int Dump(const std::string& path, const std::string& role, std::optional<BankKind> bank,
         const Output& output) {
  // Comes before the file is opened, so a wrong role or a missing bank is reported even if the
  // path is wrong too.
  const DumpLayout layout = DumpLayoutOf(role, bank);
  RequireRegularFile(role, path);
  FileError open_error;
  std::unique_ptr<File> file =
      RealFileSystem().Open(path, OpenStatus::kOld, Access::kRead, &open_error);
  uint64_t size = 0;
  // Opening and sizing report into the same open_error, so the message below has the reason of
  // whichever failed. The size is taken here because the file is handed over to `records` next.
  if (!file || !file->Size(&size, &open_error)) {
    throw UsageError("cannot read " + path + ": " + open_error.reason);
  }
  RecordFile records(role, path, std::move(file), layout.record_length, layout.fill);
  // Refers to `records` without owning it, so `records` has to live until the last row is written.
  const RecordSource source{&records, role, path, size, true, layout.record_length, path};

  Json report = {{"file", path}, {"as", role}};
  if (bank) report["bank"] = KindName(*bank);
  report["recordLength"] = layout.record_length;
  report["bytes"] = size;
  // With records of 256 bytes, 600 bytes hold 2 whole ones and end inside record 3. The cut record
  // is only mentioned here; the rows stop at the last whole one.
  if (source.size % static_cast<uint64_t>(layout.record_length) != 0) {
    report["cut"] = "the file ends inside record " + std::to_string(source.whole_records() + 1);
  }

  // The rows of one record, made on the workers: a row a record, or for a
  // PackedDataFile of a packed bank its elements 16 to a row, rows of zeros
  // left out.
  const bool elements = role == "PackedDataFile" && bank != BankKind::kAct;
  // Calls `add` once for each row, which may be several times or not at all for one record. It
  // changes nothing it shares with other calls, which matters because the workers run it.
  auto rows_of = [&](std::span<const std::byte> bytes, int64_t number, auto add) {
    if (role == "PackedDataFile" && !elements) {
      add(Json{{"record", number}, {"lineRecord", DecodeInteger(bytes, kActLineRecordField)}});
    } else if (elements) {
      constexpr size_t kRowBytes = 32;
      for (size_t at = 0; at < static_cast<size_t>(kBlockBytes); at += kRowBytes) {
        std::span<const std::byte> row = bytes.subspan(at, kRowBytes);
        if (std::all_of(row.begin(), row.end(), [](std::byte b) { return b == std::byte{0}; })) {
          continue;
        }
        // Elements are numbered from 1 through the whole file, two bytes each: the row at byte 64
        // of record 1 starts with element 33.
        add(Json{{"record", number},
                 {"element", (number - 1) * kElementsPerBlock + 1 + static_cast<int64_t>(at / 2)},
                 {"elements", HexOf(row)}});
      }
    } else {
      add(DumpRecord(role, bank, number, bytes));
    }
  };
  // The rows of every role but STOFF.DAT's are a table: its columns are
  // the members of a row, alike in every row of the role.
  const bool table = role != "STOFF.DAT";
  std::vector<std::string> headings;
  // Goes on past records that yield no row, such as blocks of zeros, until one gives the headings.
  // This is finished before the rows are made, so the workers only read the list.
  for (int64_t number = 1; number <= source.whole_records() && headings.empty(); ++number) {
    rows_of(*source.Read(number), number, [&](const Json& row) {
      // One record can yield many rows; without this the names would be added again for each.
      if (!headings.empty()) return;
      for (const auto& [name, value] : row.items()) headings.push_back(name);
    });
  }
  auto rows = MakeRecordRows(source, 1, headings, RowSink::JsonRows::kIndented, 2,
                             [&](std::span<const std::byte> bytes, int64_t number, RowSink& sink) {
                               rows_of(bytes, number, [&](const Json& row) {
                                 if (sink.json()) {
                                   sink.Add(row);
                                 } else if (sink.text()) {
                                   // Written to a string first so that each line can be moved in
                                   // by two blanks, under the name "records"; empty lines stay
                                   // empty.
                                   std::ostringstream text;
                                   WriteText(text, row);
                                   std::string indented;
                                   std::istringstream lines(text.str());
                                   for (std::string line; std::getline(lines, line);) {
                                     indented += (line.empty() ? "" : "  ") + line + "\n";
                                   }
                                   sink.AddText(indented);
                                 } else {
                                   sink.Add(CellsOf(row, headings));
                                 }
                               });
                             });
  WriteWithRows(output, report, "records", rows, 1, source.whole_records(), table);
  return 0;
}

}  // namespace morvex::inspect
