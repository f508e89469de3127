#include "inspect/list_command.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "banks/act_bank.h"
#include "banks/pointer_file.h"
#include "inspect/component_names.h"
#include "inspect/in_order.h"
#include "inspect/records.h"
#include "inspect/streamed_table.h"

namespace morvex::inspect {
namespace {

bool IsNumber(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The component numbers each --component stands for.
std::vector<std::set<int64_t>> WantedComponents(const std::vector<std::string>& given,
                                                const ComponentNames& names) {
  std::vector<std::set<int64_t>> wanted;
  for (const std::string& component : given) {
    if (IsNumber(component)) {
      if (component.size() > 18)
        throw UsageError("--component " + component + " is no component number");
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
    wanted.emplace_back(numbers.begin(), numbers.end());
  }
  return wanted;
}

// Records a piece of the listing takes: a few hundred KiB of index records and their text.
constexpr int64_t kRecordsPerPiece = 2048;
constexpr size_t kPiecesInFlight = 16;

// How a listing goes over its rows: the plain text measures the columns
// first and writes the rows in a second pass, JSON writes them at once.
enum class Pass { kMeasure, kWrite, kJson };

// Writes a listing whose rows come from records read a piece at a time:
// `Row(bytes, number, json, cells)` makes the row of one record, as JSON or
// as table cells, and says whether the record is listed. The plain text is
// a table of the rows and the total; JSON {"bank", rows_name: [...],
// "total"}, one object a line.
template <typename Row>
class Listing {
 public:
  Listing(const Output& output, std::string bank, std::string rows_name,
          std::vector<std::string> headings, const RecordSource& records, int64_t first_record,
          Row row)
      : output_(output),
        bank_(std::move(bank)),
        rows_name_(std::move(rows_name)),
        headings_(std::move(headings)),
        records_(records),
        first_record_(first_record),
        row_(row) {}

  // Lists the rows of records first to last (numbered from 1 by the row,
  // read from first_record + number - 1), then the total in `unit`s.
  void Write(int64_t first, int64_t last, const std::string& unit) {
    int64_t listed = 0;
    if (output_.json) {
      output_.out << "{\n  \"bank\": " << Json(bank_).dump() << ",\n  \"" << rows_name_ << "\": [";
      Go(Pass::kJson, first, last, nullptr, &listed);
      output_.out << (listed == 0 ? "]" : "\n  ]") << ",\n  \"total\": " << listed << "\n}\n";
      return;
    }
    TableColumns columns(headings_);
    Go(Pass::kMeasure, first, last, &columns, &listed);
    if (listed > 0) {
      std::string heading;
      columns.Append(headings_, &heading);
      output_.out << heading;
      int64_t written = 0;
      Go(Pass::kWrite, first, last, &columns, &written);
    }
    output_.out << "total  " << listed << ' ' << unit << (listed == 1 ? "" : "s") << '\n';
  }

 private:
  class Piece : public InOrderPiece {
   public:
    Pass pass = Pass::kMeasure;
    const Listing* listing = nullptr;
    const TableColumns* columns = nullptr;  // for the written pass
    int64_t first = 0;                      // the first row's number
    ReadBytes bytes;                        // its records
    int64_t rows = 0;                       // listed
    std::optional<TableColumns> measured;
    std::string text;

    void Work() override {
      rows = 0;
      text.clear();
      const auto length = static_cast<size_t>(listing->records_.record_length());
      measured.emplace(listing->headings_);
      std::vector<TableCell> cells;
      Json json;
      for (size_t at = 0; at + length <= bytes.size(); at += length) {
        const int64_t number = first + static_cast<int64_t>(at / length);
        const std::span<const std::byte> record = std::span(bytes).subspan(at, length);
        cells.clear();
        if (!listing->row_(record, number, pass == Pass::kJson ? &json : nullptr, &cells)) {
          continue;
        }
        ++rows;
        switch (pass) {
          case Pass::kMeasure:
            measured->Measure(cells);
            break;
          case Pass::kWrite:
            columns->Append(cells, &text);
            break;
          case Pass::kJson:
            text += ",\n    ";
            text += json.dump();
            break;
        }
      }
    }
  };

  void Go(Pass pass, int64_t first, int64_t last, TableColumns* columns, int64_t* rows) {
    int64_t next = first;
    RunInOrder<Piece>(
        kPiecesInFlight,
        [&](Piece& piece) {
          if (next > last) return false;
          const int64_t take = std::min(kRecordsPerPiece, last - next + 1);
          piece.pass = pass;
          piece.listing = this;
          piece.columns = columns;
          piece.first = next;
          ReadRecords(records_, first_record_ + next - 1, take, &piece.bytes);
          next += take;
          return true;
        },
        [&](Piece& piece) {
          if (pass == Pass::kMeasure) {
            columns->Join(*piece.measured);
          } else if (pass == Pass::kJson && *rows == 0 && !piece.text.empty()) {
            output_.out.write(piece.text.data() + 1,
                              static_cast<std::streamsize>(piece.text.size() - 1));
          } else {
            output_.out.write(piece.text.data(), static_cast<std::streamsize>(piece.text.size()));
          }
          *rows += piece.rows;
          return true;
        });
  }

  const Output& output_;
  std::string bank_;
  std::string rows_name_;
  std::vector<std::string> headings_;
  const RecordSource& records_;
  int64_t first_record_;
  Row row_;
};

template <typename Row>
Listing<Row> MakeListing(const Output& output, std::string bank, std::string rows_name,
                         std::vector<std::string> headings, const RecordSource& records,
                         int64_t first_record, Row row) {
  return Listing<Row>(output, std::move(bank), std::move(rows_name), std::move(headings), records,
                      first_record, row);
}

int ListDataSets(BankFiles& files, BankKind kind, const NumberRange& range,
                 const std::vector<std::string>& components, const Output& output) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
  const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
  const int64_t count = PointerCounterOrFail(pointer, kNextNumberRecord) - 1;
  const ComponentNames names(files);
  const std::vector<std::set<int64_t>> wanted = WantedComponents(components, names);

  // The header values of the index record, the component slots apart.
  std::vector<const BinaryField*> header_fields;
  for (const BinaryField& field : bank.index_record) {
    const auto slot =
        static_cast<int>(field.field) - static_cast<int>(HeaderField::kComponentNumber1);
    if (slot < 0 || slot >= kMaxComponentSlots) header_fields.push_back(&field);
  }
  std::vector<std::string> headings = {"dataSet"};
  for (const BinaryField* field : header_fields) {
    headings.emplace_back(HeaderFieldName(field->field));
  }
  for (int slot = 1; slot <= bank.component_slots; ++slot) {
    headings.push_back("component" + std::to_string(slot));
  }

  // Every component's label once, not once a data set.
  std::unordered_map<int64_t, std::string> labels;
  for (int64_t number : names.held()) labels.emplace(number, names.Label(number));

  // Runs on the workers, on records read before: reads only what is shared.
  auto row = [&](std::span<const std::byte> record, int64_t number, Json* json,
                 std::vector<TableCell>* cells) {
    HeaderValues values;
    DecodeFields(bank.index_record, record, &values);
    const std::vector<int64_t> numbers = ComponentNumbersOf(bank, values);
    const bool holds_all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& any_of) {
      return std::any_of(numbers.begin(), numbers.end(),
                         [&](int64_t n) { return any_of.count(n) > 0; });
    });
    if (!holds_all) return false;
    if (json != nullptr) {
      *json = {{"dataSet", number}};
      for (const BinaryField* field : header_fields) {
        (*json)[std::string(HeaderFieldName(field->field))] =
            DecodedValue(record, field->offset, field->type);
      }
      (*json)["components"] = names.Describe(numbers, false);
      return true;
    }
    cells->push_back({std::to_string(number), true});
    for (const BinaryField* field : header_fields) {
      cells->push_back(
          IsRealType(field->type)
              ? CellOf(DecodedValue(record, field->offset, field->type))
              : TableCell{std::to_string(DecodeInteger(record, field->offset, field->type)), true});
    }
    for (int slot = 0; slot < bank.component_slots; ++slot) {
      if (slot >= static_cast<int>(numbers.size())) {
        cells->push_back({std::string(), false});
        continue;
      }
      const int64_t component = numbers[static_cast<size_t>(slot)];
      const auto label = labels.find(component);
      cells->push_back({label != labels.end() ? label->second : std::to_string(component), false});
    }
    return true;
  };

  const auto [first, last] = range.Within(count);
  // Only the records the DataSetIndexFile holds are listed; a PointerFile
  // that counts more is reported after them, as check reports it.
  const int64_t held = index.exists ? index.whole_records() : 0;
  MakeListing(output, KindName(kind), "dataSets", headings, index, 1, row)
      .Write(first, std::min(last, held), "data set");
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
  auto row = [](std::span<const std::byte> bytes, int64_t set, Json* json,
                std::vector<TableCell>* cells) {
    const int64_t record = kNextPositionRecord + set;
    const PointerRecordLayout layout = PointerRecordFields(true, record);
    const int64_t first_line = DecodeInteger(bytes, layout.first);
    const int64_t last_line = DecodeInteger(bytes, layout.second);
    const int64_t lines =
        first_line >= 1 && last_line >= first_line ? last_line - first_line + 1 : 0;
    if (json != nullptr) {
      *json = {
          {"set", set}, {"lines", lines}, {"firstRecord", first_line}, {"lastRecord", last_line}};
      return true;
    }
    for (int64_t value : {set, lines, first_line, last_line}) {
      cells->push_back({std::to_string(value), true});
    }
    return true;
  };
  const auto [first, last] = range.Within(sets);
  // Sets whose PointerFile record the file holds; one that counts more
  // sets is reported after them, as check reports it.
  const int64_t held = std::max<int64_t>(pointer.whole_records() - kNextPositionRecord, 0);
  MakeListing(output, "ACT", "sets", {"set", "lines", "firstRecord", "lastRecord"}, pointer,
              kNextPositionRecord + 1, row)
      .Write(first, std::min(last, held), "set");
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
         const std::vector<std::string>& components, const Output& output) {
  if (!IsMixtureBank(bank)) {
    throw UsageError("list takes a mixture bank: VLE, LLE, HE, ACT, GLE or CPE");
  }
  if (bank == BankKind::kAct) {
    if (!components.empty()) {
      throw UsageError("--component: the lines of the ACT bank hold no component numbers");
    }
    return ListActSets(files, range, output);
  }
  return ListDataSets(files, bank, range, components, output);
}

}  // namespace morvex::inspect
