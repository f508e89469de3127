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
#include "inspect/inspector.h"
#include "inspect/number_range.h"
#include "inspect/record_report.h"
#include "inspect/record_rows.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {
namespace {

Json ShowDataSet(BankFiles& files, BankKind kind, int64_t number, bool json) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const RecordSource packed = SourceOf(files, kind, FileRole::kPackedDataFile);
  const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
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

  Json index_place = Place(index, number);
  std::optional<std::vector<std::byte>> index_record = index.Read(number);
  index_place["fields"] =
      index_record ? BinaryFieldRows(*index_record, bank.index_record) : Json("missing");
  report["indexRecord"] = std::move(index_place);
  if (index_record) {
    HeaderValues values;
    DecodeFields(bank.index_record, *index_record, &values);
    report["components"] = ComponentNames(files).Describe(ComponentNumbersOf(bank, values), !json);
  }

  if (start < 1 || start > kMostPosition) {
    throw UsageError("startPosition " + std::to_string(start) + " is no position");
  }
  PackedElements elements(packed);
  const PackedDataSet data_set = ReadPackedDataSet(bank, elements, start, nullptr);
  Json header = FileOf(packed);
  header["position"] = start;
  header["record"] = RecordOfElement(start);
  header["byte"] = ByteOfElement(start);
  if (static_cast<int64_t>(data_set.header.size()) < 2 * bank.packed_header_elements) {
    header["fields"] = "runs past the end of the file";
    report["packedHeader"] = std::move(header);
    return report;
  }
  header["fields"] = BinaryFieldRows(data_set.header, bank.packed_header);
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
  for (size_t i = 0; i < with_points.points.size(); ++i) {
    points.push_back(
        PointRow(bank, data_set.header_values, static_cast<int64_t>(i) + 1, with_points.points[i]));
  }
  report["points"] = std::move(points);
  if (with_points.complete) {
    report["nextPosition"] = start + with_points.elements;
  } else {
    report["incomplete"] =
        "the file ends at element " + std::to_string(with_points.first_missing_element);
  }
  return report;
}

void ShowActSet(BankFiles& files, int64_t number, const Output& output) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, BankKind::kAct, FileRole::kDataSetIndexFile);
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
  std::vector<std::string> headings = {"record"};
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
  WriteWithRows(output, report, "lines", rows, std::max<int64_t>(first, 1),
                std::min(last, index.whole_records()), true);
}

Json ShowComponent(BankFiles& files, int64_t number) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  const std::optional<std::vector<std::byte>> header = stoff.Read(1);
  if (header) {
    CheckedNumber(number, DecodeInteger(*header, kStoffLastRecordField) - 1,
                  NumberedName(BankKind::kComponentDirectory));
  } else if (number < 1) {
    throw UsageError("component numbers start at 1");
  }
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

Json ShowEntry(const RecordSource& file, const EntryFileLayout& layout, int64_t number,
               const std::string& what) {
  const std::optional<int64_t> count = EntryCount(file);
  if (!count) throw UsageError(file.label + " " + file.path + " holds no entry count in record 10");
  CheckedNumber(number, *count, what);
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
      ShowActSet(files, number, output);
      break;
    default:
      output.Write(ShowDataSet(files, kind, number, output.json));
      break;
  }
  return 0;
}

int ShowReference(BankFiles& files, BankKind bank, int64_t number, const Output& output) {
  if (!IsMixtureBank(bank)) throw UsageError("only the mixture banks have reference files");
  Json report = {{"bank", KindName(bank)}};
  report.update(ShowEntry(SourceOf(files, bank, FileRole::kReferenceFile), kReferenceFileLayout,
                          number, KindName(bank) + " reference entry"));
  output.Write(report);
  return 0;
}

namespace {

struct ShowArguments {
  std::string what;
  std::vector<std::string> numbers;
};

CommandRun AddShow(CLI::App& command, CommonOptions& common) {
  auto arguments = std::make_shared<ShowArguments>();
  command
      .add_option("what", arguments->what,
                  "VLE, LLE, HE, GLE, CPE, ACT, COMPONENT, JOURNAL or REFERENCE")
      ->required();
  command.add_option("numbers", arguments->numbers, "N (REFERENCE: BANK K)")->required();
  AddJsonFlag(command, common);
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    const std::string& what = arguments->what;
    const std::vector<std::string>& show_args = arguments->numbers;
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
    return Show(files, ParseKind(what), number(0), run.output());
  };
}

}  // namespace

const CommandRow kShowCommand{
    "show",
    "show VLE|LLE|HE|GLE|CPE N: data set N; show ACT N: set N with its lines;\n"
    "show COMPONENT NR; show JOURNAL K; show REFERENCE BANK K",
    AddShow};

}  // namespace morvex::inspect
