// morvex-inspect check: every invariant a reader of the bank relies on.
#include "inspect/checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "banks/act_bank.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "config/pass_check.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/component_names.h"
#include "inspect/content_key.h"
#include "inspect/inspector.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

// The first violation, where a command that reads the records wants no more
// than that (see FirstViolation).
struct FirstViolationFound {
  Json item;
};

// The violations and warnings found, in the order found.
class Findings {
 public:
  // For a reader that refuses a damaged bank: warnings are not kept, and the
  // first violation ends the check (FirstViolationFound).
  static Findings FirstViolationOnly() {
    Findings findings;
    findings.first_violation_only_ = true;
    return findings;
  }
  bool keeps_warnings() const { return !first_violation_only_; }

  void Violation(const RecordSource& file, int64_t record, uint64_t byte, std::string message) {
    Add("violation", file, record, byte, std::move(message));
    if (first_violation_only_) throw FirstViolationFound{items_.back()};
  }
  void Warning(const RecordSource& file, int64_t record, uint64_t byte, std::string message) {
    if (first_violation_only_) return;
    Add("warning", file, record, byte, std::move(message));
  }

  // A finding about the name file rather than a record of the file.
  void NameFileViolation(const std::string& label, const std::string& path, std::string message) {
    items_.push_back({{"severity", "violation"},
                      {"file", label},
                      {"path", path},
                      {"record", 0},
                      {"byte", 0},
                      {"message", std::move(message)}});
  }

  const Json& items() const { return items_; }
  int64_t count(const std::string& severity) const {
    return std::count_if(items_.begin(), items_.end(),
                         [&](const Json& item) { return item["severity"] == severity; });
  }

 private:
  void Add(const char* severity, const RecordSource& file, int64_t record, uint64_t byte,
           std::string message) {
    items_.push_back({{"severity", severity},
                      {"file", file.label},
                      {"path", file.path},
                      {"record", record},
                      {"byte", byte},
                      {"message", std::move(message)}});
  }

  Json items_ = Json::array();
  bool first_violation_only_ = false;
};

constexpr int64_t kEveryRecord = std::numeric_limits<int64_t>::max();

// A file must hold whole records: a reader of its last record would read
// past its end. Where a reader reads only the first `in_use` records, a last
// record cut short beyond them is what an interrupted run or a failed write
// left there, and the next build writes over it: a warning.
void CheckWholeRecords(const RecordSource& file, Findings& findings,
                       int64_t in_use = kEveryRecord) {
  if (!file.exists) return;
  const auto length = static_cast<uint64_t>(file.record_length());
  const uint64_t rest = file.size % length;
  if (rest == 0) return;
  const int64_t record = file.whole_records() + 1;
  std::string message = "the file ends inside record " + std::to_string(record) + ": " +
                        std::to_string(rest) + " of its " + std::to_string(length) +
                        " bytes are there";
  if (record <= in_use) {
    findings.Violation(file, record, file.OffsetOf(record), std::move(message));
    return;
  }
  findings.Warning(file, record, file.OffsetOf(record),
                   message + ", beyond the " + Plural(in_use, "record", "records") +
                       " in use (left by an interrupted run or a failed write)");
}

int64_t PointerValue(const std::vector<std::byte>& record, bool act, int64_t number, bool first) {
  const PointerRecordLayout layout = PointerRecordFields(act, number);
  return DecodeInteger(record, first ? layout.first : layout.second);
}

uint64_t PointerByte(const RecordSource& pointer, int64_t record, bool second = false) {
  return pointer.OffsetOf(record) + (second ? 8 : 0);
}

// The packed header as the builder writes it from the index record's values,
// compared with the one stored: the fields that differ, as a text.
std::string HeaderDifferences(const MixtureBankDescription& bank,
                              const std::vector<std::byte>& stored, const HeaderValues& index,
                              int* first_offset) {
  std::array<std::byte, 64> expected{};
  EncodeFields(bank.packed_header, index, expected);
  std::string differences;
  for (const BinaryField& field : bank.packed_header) {
    const auto size = static_cast<size_t>(BinaryTypeSize(field.type));
    const auto at = static_cast<size_t>(field.offset);
    if (std::memcmp(stored.data() + at, expected.data() + at, size) == 0) continue;
    if (differences.empty()) *first_offset = field.offset;
    if (!differences.empty()) differences += ", ";
    differences += std::string(HeaderFieldName(field.field)) + " " +
                   std::to_string(DecodeInteger(stored, field.offset, field.type)) +
                   " (index record " +
                   std::to_string(DecodeInteger(expected, field.offset, field.type)) + ")";
  }
  return differences;
}

// The elements from the next free position to the end of the file that are
// not zero: the first of them and their count.
void CheckFreeElements(const RecordSource& packed, PackedElements& elements, int64_t position,
                       Findings& findings) {
  const int64_t last = packed.whole_records() * kElementsPerBlock;
  int64_t first_not_zero = 0;
  int64_t not_zero = 0;
  for (int64_t element = position; element <= last; element += kElementsPerBlock) {
    const int64_t count = std::min(kElementsPerBlock, last - element + 1);
    const std::vector<std::byte> bytes = elements.Read(element, count);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == std::byte{0} && bytes[i + 1] == std::byte{0}) continue;
      if (first_not_zero == 0) first_not_zero = element + static_cast<int64_t>(i / 2);
      ++not_zero;
    }
  }
  if (not_zero == 0) return;
  findings.Warning(packed, RecordOfElement(first_not_zero), ByteOfElement(first_not_zero),
                   Plural(not_zero, "element", "elements") + " from the next free position " +
                       std::to_string(position) + " on " + (not_zero == 1 ? "is" : "are") +
                       " not zero, the first at element " + std::to_string(first_not_zero) +
                       " (left by an interrupted run or an earlier build)");
}

// The records of a packed bank that a reader reads, as its PointerFile's
// counters have them: PointerFile records 1 to 10+N, DataSetIndexFile
// records 1 to N, and the PackedDataFile records up to the one of element
// P-1. Counters that cannot be read or are out of all range leave every
// record in use.
struct RecordsInUse {
  int64_t pointer = kEveryRecord;
  int64_t packed = kEveryRecord;
  int64_t index = kEveryRecord;
};

RecordsInUse InUse(const RecordSource& pointer) {
  RecordsInUse in_use;
  const std::optional<std::vector<std::byte>> record9 = pointer.Read(kNextNumberRecord);
  const std::optional<std::vector<std::byte>> record10 = pointer.Read(kNextPositionRecord);
  if (!record9 || !record10) return in_use;
  const int64_t next_number = PointerValue(*record9, false, kNextNumberRecord, true);
  const int64_t next_position = PointerValue(*record10, false, kNextPositionRecord, true);
  if (next_number < 1 || next_number > kMostPosition || next_position < 1 ||
      next_position > kMostPosition) {
    return in_use;
  }
  in_use.pointer = kNextPositionRecord + next_number - 1;
  in_use.index = next_number - 1;
  in_use.packed = next_position == 1 ? 0 : RecordOfElement(next_position - 1);
  return in_use;
}

// The PointerFile, PackedDataFile and DataSetIndexFile of a bank.
struct BankSources {
  RecordSource pointer;
  RecordSource packed;
  RecordSource index;
};

BankSources SourcesOf(BankFiles& files, BankKind kind) {
  return {SourceOf(files, kind, FileRole::kPointerFile),
          SourceOf(files, kind, FileRole::kPackedDataFile),
          SourceOf(files, kind, FileRole::kDataSetIndexFile)};
}

// The DataSetIndexFile must hold the `count` records the PointerFile counts.
void CheckIndexRecords(const RecordSource& index, int64_t count, const std::string& counted,
                       Findings& findings) {
  if (index.whole_records() >= count) return;
  const int64_t missing = index.whole_records() + 1;
  findings.Violation(
      index, missing, index.OffsetOf(missing),
      counted + ", but the file holds records only up to " + std::to_string(missing - 1));
}

// Records 9 and 10 of a PointerFile, first integers; nothing (reported) when
// the file ends before them.
std::optional<std::array<int64_t, 2>> ReadCounters(const RecordSource& pointer, bool act,
                                                   Findings& findings) {
  const std::optional<std::vector<std::byte>> record9 = pointer.Read(kNextNumberRecord);
  const std::optional<std::vector<std::byte>> record10 = pointer.Read(kNextPositionRecord);
  if (!record9 || !record10) {
    const int64_t missing = record9 ? kNextPositionRecord : kNextNumberRecord;
    findings.Violation(pointer, missing, pointer.OffsetOf(missing),
                       "record " + std::to_string(missing) + " (" +
                           std::string(PointerRecordFields(act, missing).first.name) +
                           ") is missing; the file holds " +
                           Plural(pointer.whole_records(), "record", "records"));
    return std::nullopt;
  }
  return std::array<int64_t, 2>{PointerValue(*record9, act, kNextNumberRecord, true),
                                PointerValue(*record10, act, kNextPositionRecord, true)};
}

// Data sets that are exact copies of an earlier one of the bank: the same
// index record and the same packed elements.
class DuplicateDataSets {
 public:
  explicit DuplicateDataSets(const RecordSource& packed) : packed_(packed) {}

  void Add(const std::optional<std::vector<std::byte>>& index_record, PackedElements& elements,
           int64_t number, int64_t position, int64_t count, Findings& findings) {
    if (!index_record || !findings.keeps_warnings()) return;
    ContentKeyBuilder key;
    key.Add(*index_record);
    key.Add(elements.Read(position, count));
    const auto [earlier, inserted] = first_.emplace(key.Key(), number);
    if (inserted) return;
    findings.Warning(packed_, RecordOfElement(position), ByteOfElement(position),
                     "data set " + std::to_string(number) + " is an exact copy of data set " +
                         std::to_string(earlier->second) +
                         ": the same index record and packed data");
  }

 private:
  const RecordSource& packed_;
  std::unordered_map<ContentKey, int64_t, ContentKeyHash> first_;
};

// What the check of a mixture bank carries from one data set to the next.
struct DataSetWalk {
  const MixtureBankDescription& bank;
  const RecordSource& pointer;
  const RecordSource& packed;
  const RecordSource& index;
  PackedElements& elements;
  DuplicateDataSets& copies;
  Findings& findings;
  const ComponentNames* names;  // the built directory, for its component numbers; or null
  int64_t expected = 0;         // where the next data set should start; 0: not known
};

// Warns about the component numbers of data set `number`'s index record
// that the component directory does not hold.
void CheckComponentNumbers(const DataSetWalk& walk, int64_t number, const HeaderValues& values) {
  if (walk.names == nullptr) return;
  const std::vector<int64_t> numbers = ComponentNumbersOf(walk.bank, values);
  for (size_t slot = 0; slot < numbers.size(); ++slot) {
    if (walk.names->Holds(numbers[slot])) continue;
    const auto field = static_cast<HeaderField>(static_cast<int>(HeaderField::kComponentNumber1) +
                                                static_cast<int>(slot));
    uint64_t byte = walk.index.OffsetOf(number);
    for (const BinaryField& stored : walk.bank.index_record) {
      if (stored.field == field) byte += static_cast<uint64_t>(stored.offset);
    }
    walk.findings.Warning(walk.index, number, byte,
                          NotHeldWarning(numbers[slot], "data set " + std::to_string(number)));
  }
}

// Checks data set `number`: its startPosition, its packed header against its
// index record, its counts against the bank's limits and its packed
// elements. False when the check cannot go on past it.
bool CheckDataSet(DataSetWalk& walk, int64_t number) {
  const MixtureBankDescription& bank = walk.bank;
  const RecordSource& pointer = walk.pointer;
  const RecordSource& packed = walk.packed;
  const RecordSource& index = walk.index;
  PackedElements& elements = walk.elements;
  Findings& findings = walk.findings;
  int64_t& expected = walk.expected;
  const int64_t record = kNextPositionRecord + number;
  const int64_t start = PointerValue(*pointer.Read(record), false, record, true);
  int64_t position = start;
  std::string wrong;
  const bool is_position = start >= 1 && start % 2 == 1 && start <= kMostPosition;
  if (!is_position) {
    wrong = "is not an odd position from 1 on";
  } else if (expected != 0 && start != expected) {
    wrong = "is not where data set " + std::to_string(number - 1) + " ends, " +
            std::to_string(expected);
  }
  if (!wrong.empty()) {
    findings.Violation(pointer, record, PointerByte(pointer, record),
                       "startPosition " + std::to_string(start) + " of data set " +
                           std::to_string(number) + " " + wrong);
    if (expected == 0) return false;
    position = expected;  // the rest is checked from where the data set belongs
  }

  std::optional<std::vector<std::byte>> index_record = index.Read(number);
  HeaderValues index_values;
  if (index_record) {
    DecodeFields(bank.index_record, *index_record, &index_values);
    CheckComponentNumbers(walk, number, index_values);
  }
  // The header as a reader finds it at the start position, where that is
  // a position at all.
  const int64_t header_at = is_position ? start : position;
  PackedDataSet stored = ReadPackedDataSet(bank, elements, header_at, nullptr);
  const HeaderValues* counts = &stored.header_values;
  if (static_cast<int64_t>(stored.header.size()) < 2 * bank.packed_header_elements) {
    const int64_t missing = stored.first_missing_element;
    findings.Violation(packed, RecordOfElement(missing), ByteOfElement(missing),
                       "the packed header of data set " + std::to_string(number) + " at position " +
                           std::to_string(header_at) +
                           " runs past the end of the file at element " + std::to_string(missing));
    return false;
  }
  if (index_record) {
    int offset = 0;
    const std::string differences = HeaderDifferences(bank, stored.header, index_values, &offset);
    if (!differences.empty()) {
      const int64_t element = header_at + offset / 2;
      findings.Violation(packed, RecordOfElement(element), ByteOfElement(element),
                         "the packed header of data set " + std::to_string(number) +
                             " at position " + std::to_string(header_at) +
                             " disagrees with its index record " + std::to_string(number) + ": " +
                             differences);
      counts = &index_values;  // what the builder packed
    }
  }
  const std::string outside = CountsOutsideLimits(bank, *counts);
  if (!outside.empty()) {
    const RecordSource& holder = counts == &index_values ? index : packed;
    const int64_t at = counts == &index_values ? number : RecordOfElement(header_at);
    findings.Violation(holder, at,
                       counts == &index_values ? index.OffsetOf(number) : ByteOfElement(header_at),
                       "data set " + std::to_string(number) + ": " + outside);
    return false;
  }
  if ((*counts)[HeaderField::kPointCount] == 0) {
    findings.Warning(index, number, index.OffsetOf(number),
                     "data set " + std::to_string(number) +
                         " has no points (a blank header line of the export is stored so)");
  }

  PackedDataSet data_set = position == header_at && counts == &stored.header_values
                               ? std::move(stored)
                               : ReadPackedDataSet(bank, elements, position, counts);
  if (!data_set.complete) {
    const int64_t missing = data_set.first_missing_element;
    findings.Violation(packed, RecordOfElement(missing), ByteOfElement(missing),
                       "data set " + std::to_string(number) + " at position " +
                           std::to_string(position) + " runs past the end of the file at element " +
                           std::to_string(missing));
    return false;
  }
  if (data_set.trailing_not_zero != 0) {
    const int64_t element = data_set.trailing_not_zero;
    findings.Warning(packed, RecordOfElement(element), ByteOfElement(element),
                     "the two elements after data set " + std::to_string(number) + " are not zero");
  }
  expected = position + data_set.elements;
  walk.copies.Add(index_record, elements, number, position, data_set.elements, findings);
  return true;
}

// The data sets from `range` (all of them where it is null) of a mixture
// bank, and the counters and files that hold them. `names`: the component
// directory, where it is built.
std::string CheckMixtureBank(BankFiles& files, BankKind kind, Findings& findings,
                             const ComponentNames* names, const NumberRange* range = nullptr) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const auto [pointer, packed, index] = SourcesOf(files, kind);
  if (!pointer.exists) return "not built (no " + pointer.label + " at " + pointer.path + ")";
  const RecordsInUse in_use = InUse(pointer);
  CheckWholeRecords(pointer, findings, in_use.pointer);
  CheckWholeRecords(packed, findings, in_use.packed);
  CheckWholeRecords(index, findings, in_use.index);
  const std::optional<std::array<int64_t, 2>> counters = ReadCounters(pointer, false, findings);
  if (!counters) return "PointerFile without its counters";
  const auto [next_number, next_position] = *counters;
  if (next_number < 1) {
    findings.Violation(pointer, kNextNumberRecord, PointerByte(pointer, kNextNumberRecord),
                       "nextDataSetNumber " + std::to_string(next_number) + " is below 1");
    return "no data set checked";
  }
  const int64_t count = next_number - 1;
  int64_t checked = count;
  if (pointer.whole_records() < kNextPositionRecord + count) {
    checked = pointer.whole_records() - kNextPositionRecord;
    const int64_t missing = pointer.whole_records() + 1;
    findings.Violation(pointer, kNextNumberRecord, PointerByte(pointer, kNextNumberRecord),
                       "nextDataSetNumber " + std::to_string(next_number) + " counts " +
                           Plural(count, "data set", "data sets") +
                           ", but the file ends before record " + std::to_string(missing) +
                           ", the startPosition of data set " +
                           std::to_string(missing - kNextPositionRecord));
  }
  CheckIndexRecords(index, count,
                    "the PointerFile counts " + Plural(count, "data set", "data sets"), findings);

  PackedElements elements(packed);
  DuplicateDataSets copies(packed);
  DataSetWalk walk{bank, pointer, packed, index, elements, copies, findings, names};
  const auto [first, last] =
      range != nullptr ? range->Within(count) : std::make_pair(int64_t{1}, count);
  for (int64_t number = first; number <= std::min(last, checked); ++number) {
    if (!CheckDataSet(walk, number)) return "stopped at data set " + std::to_string(number);
  }
  const int64_t expected = walk.expected;
  if (checked < count) return "stopped at data set " + std::to_string(checked + 1);
  if (first != 1 || last != count) {
    return Plural(std::max<int64_t>(last - first + 1, 0), "data set", "data sets");
  }

  if (count == 0 ? next_position < 1 || next_position % 2 == 0 : next_position != expected) {
    findings.Violation(pointer, kNextPositionRecord, PointerByte(pointer, kNextPositionRecord),
                       "nextPosition " + std::to_string(next_position) +
                           (count == 0 ? std::string(" is not an odd position from 1 on")
                                       : " is not where data set " + std::to_string(count) +
                                             " ends, " + std::to_string(expected)));
    return Plural(count, "data set", "data sets");
  }
  if (findings.keeps_warnings()) CheckFreeElements(packed, elements, next_position, findings);
  return Plural(count, "data set", "data sets");
}

// The sets from `chosen` (all of them where it is null) of the ACT bank, and
// the counters and files that hold them; the line keys where all are checked.
std::string CheckActBank(BankFiles& files, Findings& findings,
                         const NumberRange* chosen = nullptr) {
  const auto [pointer, keys, index] = SourcesOf(files, BankKind::kAct);
  if (!pointer.exists) return "not built (no " + pointer.label + " at " + pointer.path + ")";
  for (const RecordSource* file : {&pointer, &keys, &index}) CheckWholeRecords(*file, findings);
  const std::optional<std::array<int64_t, 2>> counters = ReadCounters(pointer, true, findings);
  if (!counters) return "PointerFile without its counters";
  const auto [next_line, next_set] = *counters;
  const int64_t lines = next_line - 1;
  const int64_t sets = next_set - 1;
  if (lines < 0 || sets < 0) {
    const int64_t record = lines < 0 ? kNextNumberRecord : kNextPositionRecord;
    findings.Violation(pointer, record, PointerByte(pointer, record),
                       std::string(PointerRecordFields(true, record).first.name) + " " +
                           std::to_string(record == kNextNumberRecord ? next_line : next_set) +
                           " is below 1");
    return "no set checked";
  }
  CheckIndexRecords(index, lines,
                    "nextLineRecord counts " + Plural(lines, "stored line", "stored lines"),
                    findings);
  const RecordField& set_field = ActIndexField(ActLineField::kSetNumber);
  // clang 14 lets no lambda capture a structured binding, so this one reads
  // the index file through a plain reference.
  const RecordSource& index_file = index;
  auto line_field = [&](int64_t record, const RecordField& field) -> std::optional<int64_t> {
    std::optional<std::vector<std::byte>> bytes = index_file.Read(record);
    if (!bytes) return std::nullopt;
    return DecodeInteger(*bytes, field);
  };

  const auto [first_set, last_set] =
      chosen != nullptr ? chosen->Within(sets) : std::make_pair(int64_t{1}, sets);
  int64_t last_of_sets = 0;  // the last record of the sets before
  for (int64_t set = first_set; set <= last_set; ++set) {
    const int64_t record = kNextPositionRecord + set;
    std::optional<std::vector<std::byte>> range = pointer.Read(record);
    if (!range) {
      findings.Violation(pointer, record, pointer.OffsetOf(record),
                         "nextSetNumber " + std::to_string(next_set) +
                             ", but the file ends before the record of set " + std::to_string(set));
      break;
    }
    const int64_t first = PointerValue(*range, true, record, true);
    const int64_t last = PointerValue(*range, true, record, false);
    if (first == 0 && last == 0) continue;  // a set without lines
    if (first <= last_of_sets || last < first || last > lines) {
      findings.Violation(pointer, record, PointerByte(pointer, record),
                         "set " + std::to_string(set) + " has the lines " + std::to_string(first) +
                             " to " + std::to_string(last) + "; they must follow line " +
                             std::to_string(last_of_sets) + " and lie within the " +
                             Plural(lines, "line", "lines") + " stored");
      continue;
    }
    last_of_sets = last;
    for (int64_t line = first; line <= last; ++line) {
      const std::optional<int64_t> stored_set = line_field(line, set_field);
      if (!stored_set) break;  // the cut index file is reported above
      if (*stored_set != set) {
        findings.Violation(index, line, index.OffsetOf(line) + set_field.offset,
                           "line " + std::to_string(line) + " of set " + std::to_string(set) +
                               " has the setNumber " + std::to_string(*stored_set));
      }
    }
  }

  // Keys beyond those of the last build keep what an earlier build left, so
  // a key may lead to a line of that build: it must only lead to a record.
  const bool all_sets = first_set == 1 && last_set == sets;
  for (int64_t key = 1; all_sets && key <= keys.whole_records(); ++key) {
    const int64_t line = DecodeInteger(*keys.Read(key), kActLineRecordField);
    if (line == 0 || (line >= 1 && line <= index.whole_records())) continue;
    findings.Violation(keys, key, keys.OffsetOf(key),
                       "line key " + std::to_string(key) + " leads to DataSetIndexFile record " +
                           std::to_string(line) + ", which the file does not hold");
  }
  return Plural(lines, "line", "lines") + " in " + Plural(sets, "set", "sets");
}

// Record 10 of an entry file (a reference file or JOURNAL.DAT) holds N+1 in
// columns 1-5; records 11 to N+10 must be there.
std::string CheckEntryFile(const RecordSource& file, Findings& findings) {
  if (!file.exists) return "not built (no " + file.label + " at " + file.path + ")";
  CheckWholeRecords(file, findings);
  constexpr int64_t kHeaderRecord = 10;
  std::optional<std::vector<std::byte>> header = file.Read(kHeaderRecord);
  if (!header) {
    findings.Violation(file, kHeaderRecord, file.OffsetOf(kHeaderRecord),
                       "record 10, the entry count, is missing; the file holds " +
                           Plural(file.whole_records(), "record", "records"));
    return "no entry checked";
  }
  const std::string_view text(reinterpret_cast<const char*>(header->data()), kCountLineWidth);
  const FieldValue<int64_t> count = ReadIntegerField(text);
  if (!count.ok || count.value < 1) {
    findings.Violation(file, kHeaderRecord, file.OffsetOf(kHeaderRecord),
                       "columns 1-" + std::to_string(kCountLineWidth) + " of record 10 hold \"" +
                           std::string(text) + "\", not the entry count + 1");
    return "no entry checked";
  }
  const int64_t entries = count.value - 1;
  if (file.whole_records() < kHeaderRecord + entries) {
    findings.Violation(file, kHeaderRecord, file.OffsetOf(kHeaderRecord),
                       "record 10 counts " + Plural(entries, "entry", "entries") +
                           " (records 11 to " + std::to_string(kHeaderRecord + entries) +
                           "), but the file holds " +
                           Plural(file.whole_records(), "record", "records"));
  }
  return Plural(entries, "entry", "entries");
}

std::string CheckComponentDirectory(BankFiles& files, Findings& findings) {
  const RecordSource stoff = SourceOf(files, BankKind::kComponentDirectory, FileRole::kStoffDat);
  if (!stoff.exists) return "not built (no " + stoff.label + " at " + stoff.path + ")";
  CheckWholeRecords(stoff, findings);
  std::optional<std::vector<std::byte>> header = stoff.Read(1);
  if (!header) {
    findings.Violation(stoff, 1, 0, "record 1 (lastRecord) is missing");
    return "no component checked";
  }
  const int64_t last = DecodeInteger(*header, kStoffLastRecordField);
  if (last < 1 || last > stoff.whole_records()) {
    findings.Violation(stoff, 1, static_cast<uint64_t>(kStoffLastRecordField.offset),
                       "lastRecord " + std::to_string(last) +
                           (last < 1 ? std::string(" is below 1")
                                     : " lies beyond the end of the file, which holds " +
                                           Plural(stoff.whole_records(), "record", "records")));
  }
  return "last component number " + std::to_string(last - 1);
}

// Whether any file that a build of `kinds` writes is there.
bool AnyFileThere(BankFiles& files, const std::vector<BankKind>& kinds) {
  for (BankKind kind : kinds) {
    std::vector<FileRole> roles;
    switch (kind) {
      case BankKind::kComponentDirectory:
        roles = {FileRole::kStoffDat, FileRole::kStoffAs1, FileRole::kStoffAs2,
                 FileRole::kStoffAs3};
        break;
      case BankKind::kJournal:
        roles = {FileRole::kJournalDat};
        break;
      default:
        roles = {FileRole::kReferenceFile, FileRole::kPointerFile, FileRole::kPackedDataFile,
                 FileRole::kDataSetIndexFile};
        break;
    }
    BankFileSet& set = files.Set(kind);
    for (FileRole role : roles) {
      if (files.State(set.Planned(role).path).exists) return true;
    }
  }
  return false;
}

}  // namespace

int Check(BankFiles& files, const std::vector<BankKind>& kinds, const Output& output) {
  std::vector<BankKind> chosen = kinds;
  if (chosen.empty()) {
    for (int kind = 1; kind <= kKindCount; ++kind) chosen.push_back(static_cast<BankKind>(kind));
  }
  Findings findings;
  Json report = {{"kinds", Json::array()}};
  // The component numbers of the packed banks' data sets are looked up in
  // the component directory, where it is built.
  std::optional<ComponentNames> names;
  if (std::any_of(chosen.begin(), chosen.end(),
                  [](BankKind kind) { return IsMixtureBank(kind) && kind != BankKind::kAct; })) {
    names.emplace(files);
  }
  const ComponentNames* directory = names && names->built() ? &*names : nullptr;
  // The name file: a file a build writes that another line names too would
  // be written over (the builder refuses such a pass).
  KindSelection selected{};
  for (BankKind kind : chosen) selected[static_cast<size_t>(static_cast<int>(kind) - 1)] = true;
  const std::vector<SharedFile> shared =
      FindSharedFiles(files.names(), RealFileSystem(), selected, files.name_file());
  // Nothing built and nothing wrong with the name file: there is nothing to
  // check, which is said rather than passed.
  if (shared.empty() && !AnyFileThere(files, chosen)) {
    throw UsageError("no file of " +
                     std::string(kinds.empty() ? "the data bank" : "the kinds named") +
                     " exists where the name file puts it: nothing is checked");
  }
  for (BankKind kind : chosen) {
    const size_t before = findings.items().size();
    for (const SharedFile& pair : shared) {
      if (pair.written.kind != kind) continue;
      findings.NameFileViolation(
          pair.written.label, pair.written.path,
          "name-file line " + std::to_string(pair.written.line) + " names the same file as line " +
              std::to_string(pair.other.line) + " (" + pair.other.label +
              (pair.other.written ? "), which a build writes too" : "), which the run reads") +
              "; the builder refuses to build it");
    }
    std::string checked;
    switch (kind) {
      case BankKind::kComponentDirectory:
        checked = CheckComponentDirectory(files, findings);
        break;
      case BankKind::kJournal:
        checked = CheckEntryFile(SourceOf(files, kind, FileRole::kJournalDat), findings);
        break;
      case BankKind::kAct:
        checked = CheckActBank(files, findings);
        break;
      default:
        checked = CheckMixtureBank(files, kind, findings, directory);
        break;
    }
    if (IsMixtureBank(kind)) {
      const RecordSource reference = SourceOf(files, kind, FileRole::kReferenceFile);
      if (reference.exists) checked += "; reference file: " + CheckEntryFile(reference, findings);
    }
    Json found = Json::array();
    for (size_t i = before; i < findings.items().size(); ++i) found.push_back(findings.items()[i]);
    report["kinds"].push_back(
        {{"kind", KindName(kind)}, {"checked", checked}, {"findings", std::move(found)}});
  }
  const int64_t violations = findings.count("violation");
  const int64_t warnings = findings.count("warning");
  report["violations"] = violations;
  report["warnings"] = warnings;

  if (output.json) {
    output.Write(report);
  } else {
    for (const Json& kind : report["kinds"]) {
      for (const Json& item : kind["findings"]) {
        output.out << item["severity"].get<std::string>() << ": " << item["file"].get<std::string>()
                   << " " << item["path"].get<std::string>() << " record "
                   << item["record"].get<int64_t>() << " byte " << item["byte"].get<uint64_t>()
                   << ": " << item["message"].get<std::string>() << '\n';
      }
      std::string name = kind["kind"].get<std::string>() + ":";
      name.resize(std::max<size_t>(name.size(), 11), ' ');
      output.out << name << kind["checked"].get<std::string>() << '\n';
    }
    output.out << Plural(violations, "violation", "violations") << ", "
               << Plural(warnings, "warning", "warnings") << '\n';
  }
  return violations == 0 ? 0 : 1;
}

std::optional<std::string> FirstViolation(BankFiles& files, BankKind kind, const NumberRange& range,
                                          bool reference) {
  Findings findings = Findings::FirstViolationOnly();
  try {
    if (reference) {
      CheckEntryFile(SourceOf(files, kind, FileRole::kReferenceFile), findings);
    } else if (kind == BankKind::kComponentDirectory) {
      CheckComponentDirectory(files, findings);
    } else if (kind == BankKind::kJournal) {
      CheckEntryFile(SourceOf(files, kind, FileRole::kJournalDat), findings);
    } else if (kind == BankKind::kAct) {
      CheckActBank(files, findings, &range);
    } else {
      CheckMixtureBank(files, kind, findings, nullptr, &range);
    }
  } catch (const FirstViolationFound& found) {
    const Json& item = found.item;
    return item["file"].get<std::string>() + " " + item["path"].get<std::string>() + " record " +
           std::to_string(item["record"].get<int64_t>()) + " byte " +
           std::to_string(item["byte"].get<uint64_t>()) + ": " + item["message"].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace morvex::inspect
