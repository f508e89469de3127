// morvex-inspect show: one data set, ACT set, component, journal entry or
// reference entry, with where its records lie.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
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
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/export_kinds.h"
#include "inspect/field_headings.h"
#include "inspect/inspector.h"
#include "inspect/number_range.h"
#include "inspect/record_report.h"
#include "inspect/record_rows.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {
namespace {

// Each row of a record's fields with the quantity the field stands for.
Json WithQuantities(Json rows, const FieldHeadings& meanings) {
  // With field names alone, or where the rows are no array, they go back unchanged; the loop needs
  // objects that carry a text under "field".
  if (meanings.field_names() || !rows.is_array()) return rows;
  for (Json& row : rows) row["quantity"] = meanings.Quantity(row["field"].get<std::string>());
  return rows;
}

// A point's row for a person: each value under its quantity and unit, a
// composition named by the component in its slot.
Json PointForPeople(const Json& point, const FieldHeadings& meanings,
                    const std::vector<int64_t>& components, const ComponentNames& names) {
  Json row = Json::object();
  for (const auto& [field, value] : point.items()) {
    if (field == "point") {
      row[field] = value;
      continue;
    }
    std::string component;
    const FieldMeaning* meaning = meanings.Shared(field);
    if (meaning != nullptr && meaning->composition) {
      const auto slot = static_cast<size_t>(meaning->composition->slot);
      // Slots count from 1 and the list from 0, so slot 2 takes components[1]. A negative slot
      // becomes a huge size_t and fails the upper bound. A slot outside the list, or a component
      // without a text, leaves the name empty.
      if (slot >= 1 && slot <= components.size() && !names.TextsOf(components[slot - 1]).empty()) {
        component = names.TextsOf(components[slot - 1]).front();
      }
    }
    row[meanings.Heading(field, component)] = value;
  }
  return row;
}

// Follows the data set from its PointerFile record to its packed header and points. A number out
// of range, a missing pointer record or an impossible start position throws. A missing index
// record is only noted, and a cut header or counts outside the limits end the report early with
// what was read so far.
Json ShowDataSet(BankFiles& files, BankKind kind, int64_t number, bool json,
                 const Profile* profile) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const RecordSource packed = SourceOf(files, kind, FileRole::kPackedDataFile);
  const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
  // The counter holds the number the next data set will get, so 8 allows 1 to 7.
  CheckedNumber(number, PointerCounterOrFail(pointer, kNextNumberRecord) - 1, NumberedName(kind));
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

  // The fields mean what the profile gives them for the data set's kind code.
  const FieldHeadings meanings =
      profile == nullptr ? FieldHeadings()
                         : FieldHeadings(profile, ProfileKindOf(kind), UnitChoice::kAsStored,
                                         KindCodesOf(bank, index, number, number));
  Json index_place = Place(index, number);
  std::optional<std::vector<std::byte>> index_record = index.Read(number);
  index_place["fields"] =
      index_record ? WithQuantities(BinaryFieldRows(*index_record, bank.index_record), meanings)
                   : Json("missing");
  report["indexRecord"] = std::move(index_place);
  const ComponentNames names(files);
  std::vector<int64_t> components;
  // Component numbers come from the index record alone. Without it the report has no "components"
  // and compositions are headed without a component's name.
  if (index_record) {
    HeaderValues values;
    DecodeFields(bank.index_record, *index_record, &values);
    components = ComponentNumbersOf(bank, values);
    report["components"] = names.Describe(components, !json);
  }

  // A damaged pointer record can hold any number, so it is checked before it is turned into a
  // record or byte of the packed file.
  if (start < 1 || start > kMostPosition) {
    throw UsageError("startPosition " + std::to_string(start) + " is no position");
  }
  PackedElements elements(packed);
  // The counts of the points stand in the header itself, so this first pass gets none and only its
  // header is used.
  const PackedDataSet data_set = ReadPackedDataSet(bank, elements, start, nullptr);
  Json header = FileOf(packed);
  header["position"] = start;
  header["record"] = RecordOfElement(start);
  header["byte"] = ByteOfElement(start);
  // An element takes two bytes, so a header of 30 elements needs 60. Fewer mean that the file
  // ended inside it, and its fields are not decoded.
  if (static_cast<int64_t>(data_set.header.size()) < 2 * bank.packed_header_elements) {
    header["fields"] = "runs past the end of the file";
    report["packedHeader"] = std::move(header);
    return report;
  }
  header["fields"] = WithQuantities(BinaryFieldRows(data_set.header, bank.packed_header), meanings);
  report["packedHeader"] = std::move(header);
  const std::string outside = CountsOutsideLimits(bank, data_set.header_values);
  if (!outside.empty()) {
    report["points"] = "not read: " + outside;
    return report;
  }
  // The points as the reader takes them: the counts of the header just read.
  const PackedDataSet with_points =
      ReadPackedDataSet(bank, elements, start, &data_set.header_values);
  Json points = Json::array();
  // Each field name met in the points, once and in order of first appearance, for the "quantities"
  // of the JSON report.
  std::vector<std::string> point_fields;
  for (size_t i = 0; i < with_points.points.size(); ++i) {
    Json point =
        PointRow(bank, data_set.header_values, static_cast<int64_t>(i) + 1, with_points.points[i]);
    // Must run before the push below, which may move `point` away.
    for (const auto& [field, value] : point.items()) {
      if (field != "point" &&
          std::find(point_fields.begin(), point_fields.end(), field) == point_fields.end()) {
        point_fields.push_back(field);
      }
    }
    points.push_back(json || meanings.field_names()
                         ? std::move(point)
                         : PointForPeople(point, meanings, components, names));
  }
  report["points"] = std::move(points);
  if (json && !meanings.field_names()) report["quantities"] = QuantitiesOf(point_fields, meanings);
  // The next position is known only when all elements were there: a data set at position 101 that
  // takes 40 elements is followed by position 141.
  if (with_points.complete) {
    report["nextPosition"] = start + with_points.elements;
  } else {
    report["incomplete"] =
        "the file ends at element " + std::to_string(with_points.first_missing_element);
  }
  return report;
}

// Takes the set's first and last line from its pointer record. It writes the report itself instead
// of returning it, because the lines are streamed and not collected in a Json.
void ShowActSet(BankFiles& files, int64_t number, const Output& output, const Profile* profile) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
  // In the ACT PointerFile this record counts sets, not positions, while kNextNumberRecord counts
  // lines and would give a wrong limit. A value of 5 allows sets 1 to 4.
  CheckedNumber(number, PointerCounterOrFail(pointer, kNextPositionRecord) - 1,
                NumberedName(BankKind::kAct));
  const int64_t record = kNextPositionRecord + number;
  std::optional<std::vector<std::byte>> range = pointer.Read(record);
  if (!range)
    throw UsageError(pointer.label + " " + pointer.path + " ends before record " +
                     std::to_string(record));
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
  const FieldHeadings meanings =
      profile == nullptr ? FieldHeadings() : FieldHeadings(profile, ProfileKind::kAct);
  // Two lists in step: `fields` picks the values out of a row, `headings` names the columns. A
  // column added to one needs its partner at the same place in the other.
  std::vector<std::string> fields = {"record"};
  std::vector<std::string> headings = {"record"};
  for (const RecordField& field : kActIndexRecord) {
    fields.emplace_back(field.name);
    headings.push_back(meanings.Heading(field.name));
  }
  if (output.json && !meanings.field_names()) {
    report["quantities"] = QuantitiesOf({fields.begin() + 1, fields.end()}, meanings);
  }
  // The lambda holds `fields` by reference, so the rows must be written before this function
  // returns, as the call at its end does.
  auto rows = MakeRecordRows(index, 1, headings, RowSink::JsonRows::kIndented, 2,
                             [&](std::span<const std::byte> bytes, int64_t line, RowSink& sink) {
                               const Json row = RowOf(line, bytes, kActIndexRecord);
                               if (sink.json()) {
                                 sink.Add(row);
                               } else {
                                 sink.Add(CellsOf(row, fields));
                               }
                             });
  // The range is cut to records that exist: a stored 0 to 5000000 in a file of 1200 whole records
  // becomes 1 to 1200. The pointer record in the report still shows the stored numbers.
  WriteWithRows(output, report, "lines", rows, std::max<int64_t>(first, 1),
                std::min(last, index.whole_records()), true);
}

// Component n lies in record n + 1, since record 1 is the header, which also gives the upper limit
// for n.
Json ShowComponent(BankFiles& files, int64_t number, const Profile* profile) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  const std::optional<std::vector<std::byte>> header = stoff.Read(1);
  if (header) {
    // The header names the last record, one more than the last component: 501 allows components 1
    // to 500.
    CheckedNumber(number, DecodeInteger(*header, kStoffLastRecordField) - 1,
                  NumberedName(BankKind::kComponentDirectory));
  } else if (number < 1) {
    // Without a header there is no upper limit to check, but 0 must still be refused, as it would
    // lead to the header's own record.
    throw UsageError("component numbers start at 1");
  }
  std::optional<std::vector<std::byte>> bytes = stoff.Read(number + 1);
  if (!bytes) {
    throw UsageError(stoff.label + " " + stoff.path + " holds no record " +
                     std::to_string(number + 1) + " for component " + std::to_string(number));
  }
  Json report = {{"component", number}};
  Json place = Place(stoff, number + 1);
  place["fields"] = WithQuantities(
      FieldRows(*bytes, kStoffComponentRecord),
      profile == nullptr ? FieldHeadings() : FieldHeadings(profile, ProfileKind::kComponent));
  report["record"] = std::move(place);
  return report;
}

// Shared by the journal and the reference files, which differ here only in `layout` and in `what`,
// the name handed to the number check.
Json ShowEntry(const RecordSource& file, const EntryFileLayout& layout, int64_t number,
               const std::string& what) {
  const std::optional<int64_t> count = EntryCount(file);
  if (!count) throw UsageError(file.label + " " + file.path + " holds no entry count in record 10");
  CheckedNumber(number, *count, what);
  // Entry k lies k records after the header record. The count may promise more entries than the
  // file holds, hence the check after the read.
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

}  // namespace

int Show(BankFiles& files, BankKind kind, int64_t number, const Output& output,
         const Profile* profile) {
  switch (kind) {
    case BankKind::kComponentDirectory:
      output.Write(ShowComponent(files, number, profile));
      break;
    case BankKind::kJournal:
      output.Write(ShowEntry(SourceOf(files, kind, FileRole::kJournalDat), kJournalFileLayout,
                             number, NumberedName(kind)));
      break;
    case BankKind::kAct:
      ShowActSet(files, number, output, profile);
      break;
    // The packed mixture banks end up here. ShowDataSet dereferences what MixtureBankOf returns,
    // so a kind without such a description needs a case of its own above.
    default:
      output.Write(ShowDataSet(files, kind, number, output.json, profile));
      break;
  }
  return 0;
}

// Refuses other kinds before a file is looked up, then merges the entry's report into the one that
// names the bank, so both stand on one level.
int ShowReference(BankFiles& files, BankKind bank, int64_t number, const Output& output) {
  if (!IsMixtureBank(bank)) throw UsageError("only the mixture banks have reference files");
  Json report = {{"bank", KindName(bank)}};
  report.update(ShowEntry(SourceOf(files, bank, FileRole::kReferenceFile), kReferenceFileLayout,
                          number, KindName(bank) + " reference entry"));
  output.Write(report);
  return 0;
}

namespace {

// What the command line fills in. The numbers stay text because for REFERENCE the first of them is
// a bank's name.
struct ShowArguments {
  std::string what;
  std::vector<std::string> numbers;
  bool field_names = false;
};

CommandRun AddShow(CLI::App& command, CommonOptions& common) {
  // CLI11 writes into these fields while parsing, after this function has returned, so they live
  // on the heap. The returned lambda's copy of the pointer keeps them alive until the command
  // runs.
  auto arguments = std::make_shared<ShowArguments>();
  command
      .add_option("what", arguments->what,
                  "VLE, LLE, HE, GLE, CPE, ACT, COMPONENT, JOURNAL or REFERENCE")
      ->required();
  command.add_option("numbers", arguments->numbers, "N (REFERENCE: BANK K)")->required();
  AddJsonFlag(command, common);
  AddFieldNamesFlag(command, arguments->field_names);
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    const std::string& what = arguments->what;
    const std::vector<std::string>& show_args = arguments->numbers;
    // Turns a text into a number only when asked, so the bank name of REFERENCE is not parsed as
    // one.
    auto number = [&](size_t i) {
      if (i >= show_args.size()) throw UsageError("show " + what + ": a number is missing");
      return NumberOf(show_args[i]);
    };
    const size_t expected = UpperCase(what) == "REFERENCE" ? 2 : 1;
    if (show_args.size() != expected) {
      throw UsageError("show " + what + " takes " +
                       (expected == 2 ? "a bank and a number" : "one number"));
    }
    if (expected == 2) {
      return ShowReference(files, ParseKind(show_args[0]), number(1), run.output());
    }
    // With --field-names no profile is chosen at all. Show gets a pointer into this optional,
    // which outlives the call, or null for names alone.
    const std::optional<Profile> profile =
        arguments->field_names ? std::nullopt : std::optional<Profile>(run.ChosenProfile());
    return Show(files, ParseKind(what), number(0), run.output(), profile ? &*profile : nullptr);
  };
}

}  // namespace

const CommandRow kShowCommand{
    "show",
    "show VLE|LLE|HE|GLE|CPE N: data set N; show ACT N: set N with its lines;\n"
    "show COMPONENT NR; show JOURNAL K; show REFERENCE BANK K. Fields and points are\n"
    "shown with the quantities and units the profile gives them; --field-names: by\n"
    "field name alone",
    AddShow};

}  // namespace morvex::inspect
