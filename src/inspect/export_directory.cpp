// export of the directory files: the pure component directory (STOFF.DAT
// with the order and the lines of its companion lists), the journal and the
// reference files.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/columns.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "inspect/export_kinds.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// Tells a STOFF.DAT record that holds no component, for the case where STOFF.AS1 gives no order.
// An empty span counts as zero too.
bool AllZero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// The lines of a companion list, the count line first; none when the file
// does not exist.
std::optional<std::vector<std::string>> CompanionLines(BankFiles& files, FileRole role) {
  BankFileSet& set = files.Set(BankKind::kComponentDirectory);
  const PlannedFile& planned = set.Planned(role);
  RequireRegularFile(files.file_system(), planned.label, files.Resolved(planned.path));
  const std::optional<std::string> text =
      ReadAll(files.file_system(), files.Resolved(planned.path));
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  // A final line end adds no empty line, and a last line without one is still kept, so a count
  // line and one entry give two lines either way. An existing empty file gives an empty vector,
  // which ListedOrder treats like a missing list.
  for (size_t begin = 0; begin < text->size();) {
    size_t end = text->find('\n', begin);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    begin = end + 1;
  }
  return lines;
}

// The component numbers in the order STOFF.AS1 lists them, the order of the
// export that built them; none when it cannot be read.
std::optional<std::vector<int64_t>> ListedOrder(
    const std::optional<std::vector<std::string>>& as1) {
  if (!as1 || as1->empty()) return std::nullopt;
  std::vector<int64_t> numbers;
  // Index 0 is the count line. One number that does not read gives up the whole list, since a
  // partial order would leave components out; duplicates are kept as they stand.
  for (size_t i = 1; i < as1->size(); ++i) {
    const FieldValue<int64_t> number = ReadIntegerField(std::string_view((*as1)[i]).substr(0, 4));
    if (!number.ok) return std::nullopt;
    numbers.push_back(number.value);
  }
  return numbers;
}

// Checks that the companion lists hold, for the block at `position` (from
// 0) of the export, the lines its STOFF.DAT record gives: an export that
// held a component twice lists its first block there but stores its last.
void CheckCompanionLines(const std::array<std::optional<std::vector<std::string>>, 3>& lists,
                         size_t position, int64_t number, std::span<const std::byte> record) {
  const std::string identification = ComponentIdentificationLine(number, record);
  for (size_t list = 0; list < 3; ++list) {
    if (!lists[list]) continue;
    const size_t per_block = list == 0 ? 1 : 2;
    std::vector<std::string> want = {identification};
    if (list > 0) want.push_back(ComponentRealsLine(record, static_cast<int>(list) + 1));
    for (size_t i = 0; i < per_block; ++i) {
      const size_t line = 1 + position * per_block + i;
      if (line < lists[list]->size() && (*lists[list])[line] == want[i]) continue;
      FailStored("COMPONENT " + std::to_string(number),
                 "STOFF.AS" + std::to_string(list + 1) + " line " + std::to_string(line + 1) +
                     " does not hold what its STOFF.DAT record gives (an export that holds a "
                     "component twice stores its last block and lists both)");
    }
  }
}

std::string StoffFieldColumn(const ComponentLineValue& value) {
  // The component number is no field of the record but follows from its place in the file, so
  // there is no record field name to give.
  return value.is_number ? "NR" : std::string(StoffRecordField(value.field).name);
}

}  // namespace

void ExportComponents(BankFiles& files, const NumberRange& range, ExportFormat format,
                      std::ostream& out, const ExportMeanings& meanings) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  if (stoff.file == nullptr || !stoff.exists) {
    throw UsageError(stoff.label + " " + stoff.path +
                     " does not exist: the directory is not built");
  }
  stoff.file->CacheReads(kReadCacheBytes);
  // Record 1 holds N+1, and component n sits in record n + 1: with 40 stored here, N is 39 and
  // component 39 is in record 40.
  const int64_t last_record = DecodeInteger(RecordOrFail(stoff, 1), kStoffLastRecordField);
  const int64_t count = last_record - 1;  // N

  const std::array<std::optional<std::vector<std::string>>, 3> lists = {
      CompanionLines(files, FileRole::kStoffAs1), CompanionLines(files, FileRole::kStoffAs2),
      CompanionLines(files, FileRole::kStoffAs3)};
  std::vector<int64_t> order;
  const std::optional<std::vector<int64_t>> listed = ListedOrder(lists[0]);
  if (listed) {
    order = *listed;
  } else {
    // Without a readable STOFF.AS1 the order is by number: each record from 2 on that is not all
    // zero counts as a component, so record 6 gives component 5.
    for (int64_t record = 2; record <= stoff.whole_records(); ++record) {
      if (!AllZero(RecordOrFail(stoff, record))) order.push_back(record - 1);
    }
  }
  const bool whole = range.whole();
  // The whole export takes every component STOFF.AS1 lists.
  const auto bounds =
      whole ? std::make_pair(int64_t{1}, std::numeric_limits<int64_t>::max()) : range.Within(count);
  const int64_t first = bounds.first;
  const int64_t last = bounds.second;
  // Position i counts the blocks of the full list, so this has to run before the numbers out of
  // range are erased. CSV and JSON take their values from STOFF.DAT alone and skip the comparison.
  if (listed && format == ExportFormat::kExport) {
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] < first || order[i] > last) continue;
      CheckCompanionLines(lists, i, order[i], RecordOrFail(stoff, order[i] + 1));
    }
  }
  std::erase_if(order, [first = first, last = last](int64_t number) {
    return number < first || number > last;
  });

  std::vector<std::string> columns = {"component"};
  for (const RecordField& field : kStoffComponentRecord) columns.emplace_back(field.name);
  if (format != ExportFormat::kExport) {
    const FieldHeadings headings = meanings.Of(ProfileKind::kComponent);
    RowWriter rows(out, format, columns, CsvHeadings(columns, headings));
    std::set<int64_t> seen;
    for (int64_t number : order) {
      // A component listed twice has one record, so its row is written once, at its first place in
      // the order. The block export further down does not drop repeats.
      if (!seen.insert(number).second) continue;
      const std::vector<std::byte> record = RecordOrFail(stoff, number + 1);
      Json row = {{"component", number}};
      for (const RecordField& field : kStoffComponentRecord) {
        row[std::string(field.name)] = field.type == BinaryType::kText
                                           ? Json(TrimmedRight(DecodeText(record, field)))
                                           : DecodedValue(record, field.offset, field.type);
      }
      // Units are converted before quantities is added: RowInUnits goes over every member of the
      // row and would otherwise take that object for a value too.
      row = RowInUnits(std::move(row), headings);
      if (format == ExportFormat::kJson && !headings.field_names()) {
        row["quantities"] = QuantitiesOf({columns.begin() + 1, columns.end()}, headings);
      }
      rows.Row(row);
    }
    rows.Finish();
    return;
  }

  // The blocks end at the first one numbered N or more: in the export that
  // built the directory that is its last block.
  int64_t ending = count;
  // In a partial export the largest number selected stands in for N and its block moves to the
  // end, the others keeping their order: 5, 9, 2 becomes 5, 2, 9 with a count line of 9. An empty
  // selection gets 0, so that the end iterator of max_element is not dereferenced, and is refused
  // next.
  if (!whole) {
    ending = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), ending);
    if (at != order.end()) std::rotate(at, at + 1, order.end());
  }
  if (order.empty()) {
    throw UsageError("STOFF.DAT " + stoff.path + " holds no component" +
                     (whole ? "" : " in the numbers given") + ": an export needs at least one");
  }
  // Only the last block may be numbered ending or more. With ending 9, the order 9, 4 would end
  // the blocks after the first one, and 4, 8 would never end them. In a partial export only a
  // repeated largest number can fail here.
  for (size_t i = 0; i < order.size(); ++i) {
    const bool ends = order[i] >= ending;
    if (ends != (i + 1 == order.size())) {
      FailStored("COMPONENT " + std::to_string(order[i]),
                 "STOFF.AS1 lists it where the blocks of the export " +
                     std::string(ends ? "would end before the last" : "would not end at the last") +
                     " (STOFF.DAT record 1 holds N+1 = " + std::to_string(last_record) + ")");
    }
  }

  std::string count_line;
  AppendInteger(&count_line, ending, kCountLineWidth);
  // Asterisks mark a number too wide for its field, so 100000 is refused here, before a line has
  // been written.
  if (count_line.find('*') != std::string::npos) {
    throw UsageError("COMPONENT count N " + std::to_string(ending) +
                     " cannot be written in the five columns of the count line");
  }
  out << count_line << '\n';
  // Parsed once for all components. LineWriter keeps a reference to its layout and only a view of
  // the text in what, so both have to outlive the writer.
  std::array<Layout, 3> layouts;
  for (size_t i = 0; i < 3; ++i) layouts[i] = Layout::Parse(ComponentBlockLines()[i].layout);
  for (int64_t number : order) {
    const std::vector<std::byte> record = RecordOrFail(stoff, number + 1);
    for (size_t i = 0; i < 3; ++i) {
      const std::string what = "COMPONENT " + std::to_string(number) + ", line " +
                               std::to_string(i + 1) + " of its block";
      LineWriter line(layouts[i], what);
      // The values must come in the order of the layout's fields: LineWriter hands each one the
      // next field and throws logic_error when the kinds differ.
      for (const ComponentLineValue& value : ComponentBlockLines()[i].values) {
        const std::string name = StoffFieldColumn(value);
        if (value.is_number) {
          line.Integer(number, name);
          continue;
        }
        const RecordField& field = StoffRecordField(value.field);
        if (field.type == BinaryType::kText) {
          line.Text(DecodeText(record, field), name);
        } else if (IsRealType(field.type)) {
          // The flag has the text tested at the precision the record stores, single for kF32 and
          // double otherwise.
          line.Real(DecodeReal(record, field), field.type == BinaryType::kF32, name);
        } else {
          line.Integer(DecodeInteger(record, field), name);
        }
      }
      out << line.Finish() << '\n';
    }
  }
}

// ---------------------------------------------------------------------------
// The journal and the reference files.

void ExportEntries(const RecordSource& file, const EntryFileLayout& layout, const std::string& what,
                   const NumberRange& range, ExportFormat format, std::ostream& out,
                   const ExportMeanings& meanings, ProfileKind kind) {
  if (file.file == nullptr || !file.exists) {
    throw UsageError(file.label + " " + file.path + " does not exist: it is not built");
  }
  file.file->CacheReads(kReadCacheBytes);
  const std::vector<std::byte> header = RecordOrFail(file, kEntryCountRecord);
  const std::string count_text(reinterpret_cast<const char*>(header.data()), kCountLineWidth);
  const FieldValue<int64_t> count_plus_one = ReadIntegerField(count_text);
  // The field holds the count plus 1: 13 means 12 entries and 1 means none, so a value below 1 is
  // no count.
  if (!count_plus_one.ok || count_plus_one.value < 1) {
    FailStored(file.label + " " + file.path + " record 10",
               "its columns 1-5 \"" + count_text + "\" hold no entry count + 1");
  }
  const auto [first, last] = range.Within(count_plus_one.value - 1);
  const Layout entry_line = Layout::Parse(EntryLineLayout(layout));

  // Stays null for the kind's own export. The RowWriter is made only for CSV and JSON because its
  // constructor already writes the heading or the opening bracket.
  RowWriter* rows = nullptr;
  std::optional<RowWriter> row_writer;
  const FieldHeadings headings = meanings.Of(kind);
  const std::vector<std::string> columns = {"entry", "code", "text"};
  if (format != ExportFormat::kExport) {
    row_writer.emplace(out, format, columns, CsvHeadings(columns, headings));
    rows = &*row_writer;
  } else {
    // The count line gives the entries written, not those stored: 3 to 7 gives 5. An empty range,
    // with last below first, gives 0 instead of a negative number.
    out << FormatInteger(std::max<int64_t>(last - first + 1, 0), kCountLineWidth) << '\n';
  }
  for (int64_t entry = first; entry <= last; ++entry) {
    // Entry 1 sits right after the count record. The first code_width columns are the code and the
    // rest is the text.
    const std::vector<std::byte> record = RecordOrFail(file, kEntryCountRecord + entry);
    const std::string text(reinterpret_cast<const char*>(record.data()), record.size());
    const std::string code_text = text.substr(0, static_cast<size_t>(layout.code_width));
    const FieldValue<int64_t> code = ReadIntegerField(code_text);
    const std::string where = what + " entry " + std::to_string(entry);
    if (!code.ok) FailStored(where, "its code \"" + code_text + "\" is no integer");
    const std::string entry_text = text.substr(static_cast<size_t>(layout.code_width));
    if (rows != nullptr) {
      Json row = {{"entry", entry}, {"code", code.value}, {"text", TrimmedRight(entry_text)}};
      if (format == ExportFormat::kJson && !headings.field_names()) {
        row["quantities"] = QuantitiesOf({"code", "text"}, headings);
      }
      rows->Row(row);
      continue;
    }
    LineWriter line(entry_line, where);
    // The file does not keep the entry number, so 0 fills its field; without this call the code
    // would land in the entry number's field.
    line.Integer(0, "the entry number");
    line.Integer(code.value, "code");
    line.Text(entry_text, "text");
    out << line.Finish() << '\n';
  }
  if (rows != nullptr) rows->Finish();
}

}  // namespace morvex::inspect
