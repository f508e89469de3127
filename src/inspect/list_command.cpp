/*
 * Lists what a mixture bank holds. The command row registers the options, its callback opens the
 * bank and picks the profile, and List sends ACT to one listing and the other mixture banks to
 * another. Both take their count from the PointerFile, narrow it by the range, and hand a lambda
 * that makes one row of one record to the shared WriteListing. When the count goes beyond the
 * records held, the rows that can be read are written first and the violation is thrown after
 * them.
 */
#include "inspect/list_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "banks/act_layout.h"
#include "banks/pointer_file.h"
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/component_names.h"
#include "inspect/field_headings.h"
#include "inspect/record_rows.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {
namespace {

// Digits alone make a number: "12" is one, while "-5", "1.5" and an empty text are not and are
// looked up as component text.
bool IsNumber(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::set<int64_t>> WantedComponents(const std::vector<std::string>& given,
                                                const ComponentNames& names) {
  std::vector<std::set<int64_t>> wanted;
  for (const std::string& component : given) {
    if (IsNumber(component)) {
      // Eighteen digits always fit an int64_t, so stoll below cannot overflow. Leading zeros count
      // towards the length.
      if (component.size() > 18)
        throw UsageError("--component " + component + " is no component number");
      // A number is not looked up, so it works without STOFF.DAT; one that no data set holds
      // simply chooses nothing.
      wanted.push_back({std::stoll(component)});
      continue;
    }
    if (!names.built()) {
      throw UsageError("--component " + component +
                       ": STOFF.DAT is not built, so components can only be given by number");
    }
    const std::vector<int64_t> numbers = names.Matching(component);
    if (numbers.empty()) {
      throw UsageError("--component " + component + ": no component of STOFF.DAT has that text");
    }
    // Each option keeps a set of its own. With 12 and a text that matches 3 and 7 the result is
    // {12}, {3, 7}: a data set must hold 12 and at least one of 3 and 7.
    wanted.emplace_back(numbers.begin(), numbers.end());
  }
  return wanted;
}

namespace {

// Writes a listing of the rows `rows` makes of records first to last: as
// text a table and the total in `unit`s, as JSON {"bank", rows_name:
// [...], "total"}, one object a line.
// With `fields` (not null) the JSON says what the fields mean before the rows.
template <typename Rows>
void WriteListing(const Output& output, const std::string& bank, const std::string& rows_name,
                  Rows& rows, int64_t first, int64_t last, const std::string& unit,
                  const Json* fields = nullptr) {
  // The frame of the object is written by hand around the rows, and the total comes last because
  // WriteJson returns it only once the rows are out. With no rows the array closes on the same
  // line, as "[]".
  if (output.json) {
    output.out << "{\n  \"bank\": " << JsonText(Json(bank));
    if (fields != nullptr) output.out << ",\n  \"fields\": " << JsonText(*fields);
    output.out << ",\n  \"" << rows_name << "\": [";
    const int64_t listed = rows.WriteJson(first, last, output.out);
    output.out << (listed == 0 ? "]" : "\n  ]") << ",\n  \"total\": " << listed << "\n}\n";
    return;
  }
  int64_t listed = 0;
  // Text needs its columns before the first line, so the range is measured first and written
  // second. When nothing is listed the table is left out and only "total  0 data sets" appears.
  const TableColumns columns = rows.Measure(first, last, &listed);
  if (listed > 0) rows.Write(first, last, columns, output.out);
  output.out << "total  " << listed << ' ' << unit << (listed == 1 ? "" : "s") << '\n';
}

int ListDataSets(BankFiles& files, BankKind kind, const NumberRange& range,
                 const std::vector<std::string>& components, const Output& output,
                 const Profile* profile) {
  // List calls this only for a mixture bank other than ACT, so a description is expected here.
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
  // The PointerFile stores the next number to give out, one above the last in use: a counter of 4
  // means data sets 1 to 3.
  const int64_t count = PointerCounterOrFail(pointer, kNextNumberRecord) - 1;
  const ComponentNames names(files);
  const std::vector<std::set<int64_t>> wanted = WantedComponents(components, names);

  // The header values of the index record, the component slots apart.
  std::vector<const BinaryField*> header_fields;
  for (const BinaryField& field : bank.index_record) {
    // Distance from the first component field: 0 to kMaxComponentSlots - 1 is a component slot,
    // anything else a header value. This relies on the slot fields following one another in
    // HeaderField.
    const auto slot =
        static_cast<int>(field.field) - static_cast<int>(HeaderField::kComponentNumber1);
    if (slot < 0 || slot >= kMaxComponentSlots) header_fields.push_back(&field);
  }
  const auto [first, last] = range.Within(count);
  // Only the records the DataSetIndexFile holds are listed; a PointerFile
  // that counts more is reported after them, as check reports it.
  const int64_t held = index.exists ? index.whole_records() : 0;
  // With 5 data sets counted, 3 held and no range given, last is 5 and listed_last is 3; the gap
  // between the two is what the check after the listing reports.
  const int64_t listed_last = std::min(last, held);

  // The headings say what the fields mean over the data sets listed.
  const FieldHeadings meanings =
      profile == nullptr ? FieldHeadings()
                         : FieldHeadings(profile, ProfileKindOf(kind), UnitChoice::kAsStored,
                                         KindCodesOf(bank, index, first, listed_last));
  std::vector<std::string> headings = {"dataSet"};
  Json fields = Json::object();
  for (const BinaryField* field : header_fields) {
    const std::string_view name = HeaderFieldName(field->field);
    headings.push_back(meanings.Heading(name));
    fields[std::string(name)] = meanings.Describe(name);
  }
  for (int slot = 1; slot <= bank.component_slots; ++slot) {
    const std::string_view name = HeaderFieldName(ComponentSlotField(slot));
    // Under plain field names the slot columns are headed component1, component2 and so on. They
    // need no entry in fields, which is not written in that case.
    headings.push_back(meanings.field_names() ? "component" + std::to_string(slot)
                                              : meanings.Heading(name));
    if (!meanings.field_names()) fields[std::string(name)] = meanings.Describe(name);
  }

  // Every component's label once, not once a data set.
  std::unordered_map<int64_t, std::string> labels;
  // Filled before any row is made, because the workers share this map and may only search it;
  // adding a label from a row would be a data race.
  for (int64_t number : names.held()) labels.emplace(number, names.Label(number));

  // Runs on the workers, on records read before: reads only what is shared.
  auto row = [&](std::span<const std::byte> record, int64_t number, RowSink& sink) {
    HeaderValues values;
    DecodeFields(bank.index_record, record, &values);
    const std::vector<int64_t> numbers = ComponentNumbersOf(bank, values);
    // Every wanted set must share at least one number with the data set. With no --component
    // given, wanted is empty, all_of is true and the data set is kept.
    const bool holds_all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& any_of) {
      return std::any_of(numbers.begin(), numbers.end(),
                         [&](int64_t n) { return any_of.count(n) > 0; });
    });
    if (!holds_all) return;
    if (sink.json()) {
      Json json = {{"dataSet", number}};
      for (const BinaryField* field : header_fields) {
        json[std::string(HeaderFieldName(field->field))] =
            DecodedValue(record, field->offset, field->type);
      }
      json["components"] = names.Describe(numbers, false);
      sink.Add(json);
      return;
    }
    std::vector<TableCell> cells;
    cells.push_back({std::to_string(number), true});
    for (const BinaryField* field : header_fields) {
      cells.push_back(
          IsRealType(field->type)
              ? CellOf(DecodedValue(record, field->offset, field->type))
              : TableCell{std::to_string(DecodeInteger(record, field->offset, field->type)), true});
    }
    // Every text row gets one cell for each slot, to match the headings: two components in a bank
    // of three slots leave the third cell empty. A component without a label is shown by its
    // number.
    for (int slot = 0; slot < bank.component_slots; ++slot) {
      if (slot >= static_cast<int>(numbers.size())) {
        cells.push_back({std::string(), false});
        continue;
      }
      const int64_t component = numbers[static_cast<size_t>(slot)];
      const auto label = labels.find(component);
      cells.push_back({label != labels.end() ? label->second : std::to_string(component), false});
    }
    sink.Add(cells);
  };

  auto rows = MakeRecordRows(index, 1, headings, RowSink::JsonRows::kOneLine, 0, row);
  WriteListing(output, KindName(kind), "dataSets", rows, first, listed_last, "data set",
               meanings.field_names() ? nullptr : &fields);
  // Only a range that reaches past the held records ends in the violation. With 5 counted and 3
  // held, FROM 1 TO 2 returns 0, while FROM 4 TO 5 lists nothing, writes a total of 0 and then
  // reports record 4. The flush puts the listing out ahead of the report.
  if (last > held) {
    output.out.flush();
    throw UsageError(FindingLine(
        "violation", index, held + 1,
        CountedBeyond(index, "the PointerFile counts " + Plural(count, "data set", "data sets"))));
  }
  return 0;
}

int ListActSets(BankFiles& files, const NumberRange& range, const Output& output) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const int64_t sets = PointerCounterOrFail(pointer, kNextPositionRecord) - 1;
  auto row = [](std::span<const std::byte> bytes, int64_t set, RowSink& sink) {
    const int64_t record = kNextPositionRecord + set;
    // The layout is asked for by record number, so the set number is turned into its record first.
    const PointerRecordLayout layout = PointerRecordFields(true, record);
    const int64_t first_line = DecodeInteger(bytes, layout.first);
    const int64_t last_line = DecodeInteger(bytes, layout.second);
    // Both ends count: records 11 to 14 are 4 lines. A first record below 1, or a last one below
    // the first, gives 0 lines, while the stored positions are still shown as they are.
    const int64_t lines =
        first_line >= 1 && last_line >= first_line ? last_line - first_line + 1 : 0;
    if (sink.json()) {
      sink.Add(Json{
          {"set", set}, {"lines", lines}, {"firstRecord", first_line}, {"lastRecord", last_line}});
      return;
    }
    std::vector<TableCell> cells;
    for (int64_t value : {set, lines, first_line, last_line}) {
      cells.push_back({std::to_string(value), true});
    }
    sink.Add(cells);
  };
  const auto [first, last] = range.Within(sets);
  // Sets whose PointerFile record the file holds; one that counts more
  // sets is reported after them, as check reports it.
  const int64_t held = std::max<int64_t>(pointer.whole_records() - kNextPositionRecord, 0);
  auto rows = MakeRecordRows(pointer, kNextPositionRecord + 1,
                             {"set", "lines", "firstRecord", "lastRecord"},
                             RowSink::JsonRows::kOneLine, 0, row);
  WriteListing(output, "ACT", "sets", rows, first, std::min(last, held), "set");
  if (last > held) {
    output.out.flush();
    throw UsageError(FindingLine("violation", pointer, held + kNextPositionRecord + 1,
                                 "nextSetNumber " + std::to_string(sets + 1) +
                                     ", but the file ends before the record of set " +
                                     std::to_string(held + 1)));
  }
  return 0;
}

}  // namespace

int List(BankFiles& files, BankKind bank, const NumberRange& range,
         const std::vector<std::string>& components, const Output& output, const Profile* profile) {
  if (!IsMixtureBank(bank)) {
    throw UsageError("list takes a mixture bank: VLE, LLE, HE, ACT, GLE or CPE");
  }
  if (bank == BankKind::kAct) {
    // Refused, not ignored: otherwise the user would get every set and take the list for a
    // filtered one.
    if (!components.empty()) {
      throw UsageError("--component: the lines of the ACT bank hold no component numbers");
    }
    return ListActSets(files, range, output);
  }
  return ListDataSets(files, bank, range, components, output, profile);
}

namespace {

// What the parser fills in for one list command and the callback reads afterwards.
struct ListArguments {
  std::string bank;
  std::vector<int64_t> range;
  std::vector<std::string> components;
  bool field_names = false;
};

// The options store references to these fields and are filled after this function has returned.
// The callback's copy of the shared pointer keeps them alive until the command has run.
CommandRun AddList(CLI::App& command, CommonOptions& common) {
  auto arguments = std::make_shared<ListArguments>();
  command.add_option("bank", arguments->bank, "VLE, LLE, HE, ACT, GLE or CPE")->required();
  command.add_option("range", arguments->range, "FROM [TO], data set numbers")->expected(0, 2);
  // One value for each --component keeps the option from swallowing the bank or range words after
  // it; TakeAll gathers the values when it is repeated.
  command.add_option("--component", arguments->components, "a component number or text")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  AddJsonFlag(command, common);
  AddFieldNamesFlag(command, arguments->field_names);
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    const BankKind bank = ParseKind(arguments->bank);
    // Held here by value so that the pointer given to List stays valid for the whole call. With
    // --field-names no profile is asked for and List gets null.
    const std::optional<Profile> profile =
        arguments->field_names ? std::nullopt : std::optional<Profile>(run.ChosenProfile());
    return List(files, bank, RangeOf(arguments->range, bank), arguments->components, run.output(),
                profile ? &*profile : nullptr);
  };
}

}  // namespace

const CommandRow kListCommand{
    "list",
    "list BANK [FROM [TO]]: one line per data set (ACT: per set) with its header values and\n"
    "its components named from STOFF.DAT, then the total; --component NR|TEXT keeps the\n"
    "data sets holding that component (by number or by a text of it, any case; given\n"
    "several times: all of them). The headings name the quantities and units the profile\n"
    "gives the fields; --field-names heads them by field name",
    AddList};

}  // namespace morvex::inspect
