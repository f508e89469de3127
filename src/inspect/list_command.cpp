#include "inspect/list_command.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "banks/act_bank.h"
#include "banks/pointer_file.h"
#include "inspect/component_names.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// The index file is read front to back through a cache of this size.
constexpr size_t kIndexCacheBytes = size_t{8} << 20;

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

// A table written as the report writer writes one, a row at a time held as
// text: the headings, numbers right-aligned.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> headings) : headings_(std::move(headings)) {
    numeric_.assign(headings_.size(), true);
  }

  void Add(std::vector<Json> cells) {
    std::vector<std::string> row;
    for (size_t i = 0; i < cells.size(); ++i) {
      const Json& cell = cells[i];
      if (!cell.is_number() && !cell.is_null()) numeric_[i] = false;
      row.push_back(cell.is_string() ? cell.get<std::string>()
                    : cell.is_null() ? std::string("-")
                                     : cell.dump());
    }
    rows_.push_back(std::move(row));
  }

  void Write(std::ostream& out) const {
    std::vector<size_t> widths;
    for (size_t i = 0; i < headings_.size(); ++i) {
      size_t width = headings_[i].size();
      for (const std::vector<std::string>& row : rows_) width = std::max(width, row[i].size());
      widths.push_back(width);
    }
    auto write_row = [&](const std::vector<std::string>& cells) {
      std::string line;
      for (size_t i = 0; i < cells.size(); ++i) {
        const std::string pad(widths[i] - cells[i].size(), ' ');
        if (i > 0) line += "  ";
        line += numeric_[i] ? pad + cells[i] : cells[i] + pad;
      }
      line.erase(line.find_last_not_of(' ') + 1);
      out << line << '\n';
    };
    write_row(headings_);
    for (const std::vector<std::string>& row : rows_) write_row(row);
  }

 private:
  std::vector<std::string> headings_;
  std::vector<bool> numeric_;
  std::vector<std::vector<std::string>> rows_;
};

// Writes the rows as a table or, for --json, one object per row in an array
// under `rows_name`, followed by the total.
class Listing {
 public:
  Listing(const Output& output, std::string bank, std::string rows_name,
          std::vector<std::string> headings)
      : output_(output),
        rows_name_(std::move(rows_name)),
        table_(headings),
        headings_(std::move(headings)) {
    if (output_.json) {
      output_.out << "{\n  \"bank\": " << JsonText(Json(bank)) << ",\n  \"" << rows_name_
                  << "\": [";
    }
  }

  // `cells` in the order of the headings; `json` the row as JSON shows it.
  void Add(std::vector<Json> cells, const Json& json) {
    ++count_;
    if (output_.json) {
      output_.out << (count_ == 1 ? "\n    " : ",\n    ") << JsonText(json);
    } else {
      table_.Add(std::move(cells));
    }
  }

  void Finish(const std::string& unit) {
    if (output_.json) {
      output_.out << (count_ == 0 ? "]" : "\n  ]") << ",\n  \"total\": " << count_ << "\n}\n";
      return;
    }
    if (count_ > 0) table_.Write(output_.out);
    output_.out << "total  " << count_ << ' ' << unit << (count_ == 1 ? "" : "s") << '\n';
  }

 private:
  const Output& output_;
  std::string rows_name_;
  TextTable table_;
  std::vector<std::string> headings_;
  int64_t count_ = 0;
};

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

  Listing listing(output, KindName(kind), "dataSets", headings);
  if (index.file != nullptr) index.file->CacheReads(kIndexCacheBytes);
  const auto [first, last] = range.Within(count);
  for (int64_t number = first; number <= last; ++number) {
    std::optional<std::vector<std::byte>> record = index.Read(number);
    if (!record) {
      throw UsageError(index.label + " " + index.path + " ends before record " +
                       std::to_string(number) + " of the " + std::to_string(count) +
                       " data sets its PointerFile counts");
    }
    HeaderValues values;
    DecodeFields(bank.index_record, *record, &values);
    const std::vector<int64_t> numbers = ComponentNumbersOf(bank, values);
    const bool holds_all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& any_of) {
      return std::any_of(numbers.begin(), numbers.end(),
                         [&](int64_t n) { return any_of.count(n) > 0; });
    });
    if (!holds_all) continue;

    std::vector<Json> cells;
    Json json;
    if (output.json) {
      json = {{"dataSet", number}};
      for (const BinaryField* field : header_fields) {
        json[std::string(HeaderFieldName(field->field))] =
            DecodedValue(*record, field->offset, field->type);
      }
      json["components"] = names.Describe(numbers, false);
    } else {
      cells.push_back(number);
      for (const BinaryField* field : header_fields) {
        cells.push_back(DecodedValue(*record, field->offset, field->type));
      }
      for (int slot = 0; slot < bank.component_slots; ++slot) {
        cells.push_back(slot < static_cast<int>(numbers.size())
                            ? Json(names.Label(numbers[static_cast<size_t>(slot)]))
                            : Json(""));
      }
    }
    listing.Add(std::move(cells), json);
  }
  listing.Finish("data set");
  return 0;
}

int ListActSets(BankFiles& files, const NumberRange& range, const Output& output) {
  const RecordSource pointer = SourceOf(files, BankKind::kAct, FileRole::kPointerFile);
  const int64_t sets = PointerCounterOrFail(pointer, kNextPositionRecord) - 1;
  Listing listing(output, "ACT", "sets", {"set", "lines", "firstRecord", "lastRecord"});
  const auto [first, last] = range.Within(sets);
  for (int64_t set = first; set <= last; ++set) {
    const int64_t record = kNextPositionRecord + set;
    std::optional<std::vector<std::byte>> bytes = pointer.Read(record);
    if (!bytes) {
      throw UsageError(pointer.label + " " + pointer.path + " ends before record " +
                       std::to_string(record));
    }
    const PointerRecordLayout layout = PointerRecordFields(true, record);
    const int64_t first_line = DecodeInteger(*bytes, layout.first);
    const int64_t last_line = DecodeInteger(*bytes, layout.second);
    const int64_t lines =
        first_line >= 1 && last_line >= first_line ? last_line - first_line + 1 : 0;
    listing.Add(
        {set, lines, first_line, last_line},
        {{"set", set}, {"lines", lines}, {"firstRecord", first_line}, {"lastRecord", last_line}});
  }
  listing.Finish("set");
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
