// morvex-inspect check: every invariant a reader of the bank relies on.
#include "inspect/checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "banks/act_layout.h"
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
#include "inspect/findings.h"
#include "inspect/in_order.h"
#include "inspect/inspector.h"
#include "inspect/records.h"

namespace morvex::inspect {
namespace {

void Violation(FoundList& found, const RecordSource& file, int64_t record, uint64_t byte,
               std::string message) {
  found.push_back({"violation", &file, record, byte, std::move(message)});
}
void Warning(FoundList& found, const RecordSource& file, int64_t record, uint64_t byte,
             std::string message) {
  found.push_back({"warning", &file, record, byte, std::move(message)});
}

// As the number of records in use, this puts any cut record within the part that is read, so a cut
// is then a violation.
constexpr int64_t kEveryRecord = std::numeric_limits<int64_t>::max();

// A file must hold whole records: a reader of its last record would read
// past its end. Where a reader reads only the first `in_use` records, a last
// record cut short beyond them is what an interrupted run or a failed write
// left there, and the next build writes over it: a warning.
void CheckWholeRecords(const RecordSource& file, Findings& findings,
                       int64_t in_use = kEveryRecord) {
  // A missing file is no finding here; the callers decide what its absence means.
  if (!file.exists) return;
  const auto length = static_cast<uint64_t>(file.record_length());
  // With records of 100 bytes, a file of 250 bytes has a rest of 50: two whole records, and the
  // finding names record 3 with 50 of its 100 bytes there.
  const uint64_t rest = file.size % length;
  if (rest == 0) return;
  const int64_t record = file.whole_records() + 1;
  std::string message = "the file ends inside record " + std::to_string(record) + ": " +
                        std::to_string(rest) + " of its " + std::to_string(length) +
                        " bytes are there";
  // The cut record matters when it is one a reader reaches. With 12 whole records the cut one is
  // 13: a violation if 13 records are in use, a warning if 12 are.
  if (record <= in_use) {
    findings.Violation(file, record, file.OffsetOf(record), std::move(message));
    return;
  }
  findings.Warning(file, record, file.OffsetOf(record),
                   message + ", beyond the " + Plural(in_use, "record", "records") +
                       " in use (left by an interrupted run or a failed write)");
}

// The layout depends on the record's number and on whether the bank is the act one, so `number`
// must be the number under which `record` was read. A wrong one decodes other fields without any
// error.
int64_t PointerValue(const std::vector<std::byte>& record, bool act, int64_t number, bool first) {
  const PointerRecordLayout layout = PointerRecordFields(act, number);
  return DecodeInteger(record, first ? layout.first : layout.second);
}

// The two integers of a pointer record lie 8 bytes apart, so the second one is reported 8 bytes
// past the start of the record.
uint64_t PointerByte(const RecordSource& pointer, int64_t record, bool second = false) {
  return pointer.OffsetOf(record) + (second ? 8 : 0);
}

// The packed header as the builder writes it from the index record's values,
// compared with the one stored: the fields that differ, as a text.
std::string HeaderDifferences(const MixtureBankDescription& bank,
                              const std::vector<std::byte>& stored, const HeaderValues& index,
                              int* first_offset) {
  // The fields of the packed header must end within these 64 bytes, since both the encoding and
  // the comparison below work inside this buffer.
  std::array<std::byte, 64> expected{};
  EncodeFields(bank.packed_header, index, expected);
  std::string differences;
  for (const BinaryField& field : bank.packed_header) {
    const auto size = static_cast<size_t>(BinaryTypeSize(field.type));
    const auto at = static_cast<size_t>(field.offset);
    // The bytes are compared, not the decoded values, so the stored field must match exactly what
    // the encoder writes. `stored` must hold the whole header; CheckDataSet makes sure of that
    // before it calls.
    if (std::memcmp(stored.data() + at, expected.data() + at, size) == 0) continue;
    // Set once, for the first differing field in the order of the header description, and left
    // alone when nothing differs. The caller uses it only when the returned text is not empty.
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
  // Elements are counted from 1, so the last element of the last whole record is also the number
  // of elements. A record cut short at the end is left out; CheckWholeRecords reports that one.
  const int64_t last = packed.whole_records() * kElementsPerBlock;
  int64_t first_not_zero = 0;
  int64_t not_zero = 0;
  // The steps start at the free position, not at a record's edge, so one read may span two
  // records. If a block held 4 elements and the file 12, a free position of 7 would read 7 to 10,
  // then 11 to 12. A position past the last element reads nothing and gives no finding.
  for (int64_t element = position; element <= last; element += kElementsPerBlock) {
    const int64_t count = std::min(kElementsPerBlock, last - element + 1);
    const std::vector<std::byte> bytes = elements.Read(element, count);
    // An element takes two bytes and counts as zero only when both are.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == std::byte{0} && bytes[i + 1] == std::byte{0}) continue;
      // Zero can stand for "none yet" because positions start at 1. In a chunk read from element
      // 7, byte index 6 belongs to element 7 + 3 = 10.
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

// Says nothing about missing or odd counters, because ReadCounters and the checks after it report
// them. It is needed earlier, to tell whether a cut last record is a violation or a warning.
RecordsInUse InUse(const RecordSource& pointer) {
  RecordsInUse in_use;
  const std::optional<std::vector<std::byte>> record9 = pointer.Read(kNextNumberRecord);
  const std::optional<std::vector<std::byte>> record10 = pointer.Read(kNextPositionRecord);
  if (!record9 || !record10) return in_use;
  const int64_t next_number = PointerValue(*record9, false, kNextNumberRecord, true);
  const int64_t next_position = PointerValue(*record10, false, kNextPositionRecord, true);
  // Beyond these bounds the counters cannot say what is in use, so the defaults stand and any cut
  // record counts as a violation.
  if (next_number < 1 || next_number > kMostPosition || next_position < 1 ||
      next_position > kMostPosition) {
    return in_use;
  }
  // Both counters hold the next free value, one past the last used. A nextDataSetNumber of 4 means
  // 3 data sets: pointer records up to 13 and index records up to 3.
  in_use.pointer = kNextPositionRecord + next_number - 1;
  in_use.index = next_number - 1;
  // A next position of 1 means no element is used. That case is split off because element 0, which
  // the subtraction would give, does not exist.
  in_use.packed = next_position == 1 ? 0 : RecordOfElement(next_position - 1);
  return in_use;
}

// The PointerFile, PackedDataFile and DataSetIndexFile of a bank.
struct BankSources {
  RecordSource pointer;
  RecordSource packed;
  RecordSource index;
};

// The callers unpack the result by position, so the order of the members in BankSources must stay
// as it is. For the act bank the second file is the one that holds the line keys.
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
  findings.Violation(index, missing, index.OffsetOf(missing), CountedBeyond(index, counted));
}

// Records 9 and 10 of a PointerFile, first integers; nothing (reported) when
// the file ends before them.
std::optional<std::array<int64_t, 2>> ReadCounters(const RecordSource& pointer, bool act,
                                                   Findings& findings) {
  // The values are returned as stored, without a range check; the callers test them before using
  // them as counts.
  const std::optional<std::vector<std::byte>> record9 = pointer.Read(kNextNumberRecord);
  const std::optional<std::vector<std::byte>> record10 = pointer.Read(kNextPositionRecord);
  if (!record9 || !record10) {
    // When both records are missing, the earlier one, record 9, is named.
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

// What the check of one data set found, and where it leaves the next.
struct DataSetCheck {
  bool goes_on = false;  // false: the check cannot go on past it
  int64_t position = 0;  // where it was checked from
  int64_t elements = 0;  // its elements from there (when it goes on)
  FoundList found;
  // Its index record and elements hashed, where it goes on and its index
  // record is there.
  bool hashed = false;
  uint64_t hash = 0;
};

// The bytes that make a data set's content: its index record and its
// packed elements (the copy of an earlier one has the same).
uint64_t DataSetHash(std::span<const std::byte> index_record, std::span<const std::byte> elements) {
  return ContentHash(elements, ContentHash(index_record));
}

// Checks data set `number`, its PointerFile record holding `start` and its
// index record `index_record` (empty where the file does not hold it),
// reading its packed elements through `elements`; `expected` is where the
// data set before it ended (0: not known). Its startPosition, its packed
// header against its index record, its counts against the bank's limits
// and its packed elements. With `hash`, its content is hashed too.
// Warns about the component numbers of data set `number`'s index record
// that the component directory `names` does not hold.
void CheckComponentNumbers(const MixtureBankDescription& bank, const RecordSource& index,
                           const ComponentNames& names, int64_t number, const HeaderValues& values,
                           FoundList& found) {
  const std::vector<int64_t> numbers = ComponentNumbersOf(bank, values);
  for (size_t slot = 0; slot < numbers.size(); ++slot) {
    if (names.Holds(numbers[slot])) continue;
    const auto field = static_cast<HeaderField>(static_cast<int>(HeaderField::kComponentNumber1) +
                                                static_cast<int>(slot));
    uint64_t byte = index.OffsetOf(number);
    for (const BinaryField& stored : bank.index_record) {
      if (stored.field == field) byte += static_cast<uint64_t>(stored.offset);
    }
    Warning(found, index, number, byte,
            NotHeldWarning(numbers[slot], "data set " + std::to_string(number)));
  }
}

DataSetCheck CheckDataSet(const MixtureBankDescription& bank, const BankSources& files,
                          PackedElements& elements, int64_t number, int64_t start,
                          std::span<const std::byte> index_record, int64_t expected, bool hash,
                          const ComponentNames* names) {
  const RecordSource& pointer = files.pointer;
  const RecordSource& packed = files.packed;
  const RecordSource& index = files.index;
  DataSetCheck check;
  FoundList& found = check.found;
  const int64_t record = kNextPositionRecord + number;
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
    Violation(found, pointer, record, PointerByte(pointer, record),
              "startPosition " + std::to_string(start) + " of data set " + std::to_string(number) +
                  " " + wrong);
    if (expected == 0) return check;
    position = expected;  // the rest is checked from where the data set belongs
  }

  const bool has_index = !index_record.empty();
  HeaderValues index_values;
  if (has_index) {
    DecodeFields(bank.index_record, index_record, &index_values);
    if (names != nullptr) CheckComponentNumbers(bank, index, *names, number, index_values, found);
  }
  // The header as a reader finds it at the start position, where that is
  // a position at all.
  const int64_t header_at = is_position ? start : position;
  PackedDataSet stored = ReadPackedExtent(bank, elements, header_at, nullptr);
  const HeaderValues* counts = &stored.header_values;
  if (static_cast<int64_t>(stored.header.size()) < 2 * bank.packed_header_elements) {
    const int64_t missing = stored.first_missing_element;
    Violation(found, packed, RecordOfElement(missing), ByteOfElement(missing),
              "the packed header of data set " + std::to_string(number) + " at position " +
                  std::to_string(header_at) + " runs past the end of the file at element " +
                  std::to_string(missing));
    return check;
  }
  if (has_index) {
    int offset = 0;
    const std::string differences = HeaderDifferences(bank, stored.header, index_values, &offset);
    if (!differences.empty()) {
      const int64_t element = header_at + offset / 2;
      Violation(found, packed, RecordOfElement(element), ByteOfElement(element),
                "the packed header of data set " + std::to_string(number) + " at position " +
                    std::to_string(header_at) + " disagrees with its index record " +
                    std::to_string(number) + ": " + differences);
      counts = &index_values;  // what the builder packed
    }
  }
  const std::string outside = CountsOutsideLimits(bank, *counts);
  if (!outside.empty()) {
    const RecordSource& holder = counts == &index_values ? index : packed;
    const int64_t at = counts == &index_values ? number : RecordOfElement(header_at);
    Violation(found, holder, at,
              counts == &index_values ? index.OffsetOf(number) : ByteOfElement(header_at),
              "data set " + std::to_string(number) + ": " + outside);
    return check;
  }
  if ((*counts)[HeaderField::kPointCount] == 0) {
    Warning(found, index, number, index.OffsetOf(number),
            "data set " + std::to_string(number) +
                " has no points (a blank header line of the export is stored so)");
  }

  PackedDataSet data_set = position == header_at && counts == &stored.header_values
                               ? std::move(stored)
                               : ReadPackedExtent(bank, elements, position, counts);
  if (!data_set.complete) {
    const int64_t missing = data_set.first_missing_element;
    Violation(found, packed, RecordOfElement(missing), ByteOfElement(missing),
              "data set " + std::to_string(number) + " at position " + std::to_string(position) +
                  " runs past the end of the file at element " + std::to_string(missing));
    return check;
  }
  if (data_set.trailing_not_zero != 0) {
    const int64_t element = data_set.trailing_not_zero;
    Warning(found, packed, RecordOfElement(element), ByteOfElement(element),
            "the two elements after data set " + std::to_string(number) + " are not zero");
  }
  check.goes_on = true;
  check.position = position;
  check.elements = data_set.elements;
  if (hash && has_index) {
    check.hash = DataSetHash(index_record, elements.ReadSpan(position, data_set.elements));
    check.hashed = true;
  }
  return check;
}

// Data sets that are exact copies of an earlier one of the bank: the same
// index record and the same packed elements. Each data set's content is
// hashed, the numbers are kept by hash (ContentIndex), and a data set whose
// hash an earlier one has is compared with that one byte for byte, read
// from the files again, before it is called a copy.
class DuplicateDataSets {
 public:
  DuplicateDataSets(const BankSources& files, int64_t count)
      : files_(files), elements_(files.packed), numbers_(count, count) {}

  void Prefetch(uint64_t hash) const { numbers_.Prefetch(hash); }

  // Data set `number`, whose startPosition is `start`, checked from
  // `position` with `elements` elements; `index_record()` and `packed()`
  // give its bytes where an earlier data set may be its copy.
  template <typename IndexRecord, typename Packed>
  void Add(uint64_t hash, int64_t number, int64_t start, int64_t position, int64_t elements,
           IndexRecord index_record, Packed packed, Findings& findings) {
    if (position != start) {
      // Checked from elsewhere than its startPosition says (a damaged
      // PointerFile): where, kept for the comparisons to come.
      if (elsewhere_.size() >= kMostElsewhere) return;
      elsewhere_[number] = position;
    }
    const int64_t earlier = numbers_.Find(hash, [&](int64_t candidate) {
      return Same(candidate, elements, index_record(), packed());
    });
    if (earlier == 0) {
      numbers_.Add(hash, number);
      return;
    }
    findings.Warning(files_.packed, RecordOfElement(position), ByteOfElement(position),
                     "data set " + std::to_string(number) + " is an exact copy of data set " +
                         std::to_string(earlier) + ": the same index record and packed data");
  }

 private:
  static constexpr size_t kMostElsewhere = 100000;

  int64_t StartOf(int64_t number) const {
    const std::optional<std::vector<std::byte>> record =
        files_.pointer.Read(kNextPositionRecord + number);
    return record ? PointerValue(*record, false, kNextPositionRecord + number, true) : 0;
  }

  // Whether data set `earlier` holds these bytes.
  bool Same(int64_t earlier, int64_t elements, std::span<const std::byte> index_record,
            std::span<const std::byte> packed) {
    const auto found = elsewhere_.find(earlier);
    const int64_t position = found != elsewhere_.end() ? found->second : StartOf(earlier);
    const std::optional<std::vector<std::byte>> its_index = files_.index.Read(earlier);
    if (!its_index || !std::equal(its_index->begin(), its_index->end(), index_record.begin(),
                                  index_record.end())) {
      return false;
    }
    const std::span<const std::byte> its_packed = elements_.ReadSpan(position, elements);
    return std::equal(its_packed.begin(), its_packed.end(), packed.begin(), packed.end());
  }

  const BankSources& files_;
  PackedElements elements_;
  ContentIndex numbers_;
  std::map<int64_t, int64_t> elsewhere_;  // data set: the position it was checked from
};

// Data sets a piece of the check takes: the bank's records of that many
// data sets and their packed blocks, some hundreds of KiB.
constexpr int64_t kDataSetsPerPiece = 256;

// Data sets of a packed bank checked on a worker, each as if the one before
// it ended where its startPosition says: where that holds (in a sound bank,
// always), this thread takes the worker's findings; where it does not, or
// where a data set lies beyond the piece's blocks, it checks that data set
// again itself, from the files, as a check on one thread would.
class DataSetPiece : public InOrderPiece {
 public:
  const MixtureBankDescription* bank = nullptr;
  const BankSources* files = nullptr;
  const ComponentNames* names = nullptr;  // the built directory, or null
  bool hash = true;                       // copies are looked for
  DataSetRun run;
  struct Result {
    int64_t start = 0;
    bool usable = false;  // within the piece's blocks
    DataSetCheck check;
  };
  std::vector<Result> results;

  OwnReader index_reader;
  OwnReader packed_reader;

  void Work() override {
    FetchDataSetRun(files->index, files->packed, index_reader, packed_reader, &run);
    results.resize(static_cast<size_t>(run.count));
    PackedElements elements = run.Elements();
    for (int64_t i = 0; i < run.count; ++i) {
      const int64_t number = run.first + i;
      Result& result = results[static_cast<size_t>(i)];
      result.start = run.Start(number).value_or(0);
      const bool is_position =
          result.start >= 1 && result.start % 2 == 1 && result.start <= kMostPosition;
      elements.ResetOutside();
      result.check =
          CheckDataSet(*bank, *files, elements, number, result.start, run.IndexRecord(number),
                       is_position ? result.start : 0, hash, names);
      result.usable = !elements.outside();
    }
  }
};

}  // namespace

// The data sets from `range` (all of them where it is null) of a mixture
// bank, and the counters and files that hold them. `names`: the component
// directory, where it is built.
std::string CheckMixtureBank(BankFiles& files, BankKind kind, Findings& findings,
                             const ComponentNames* names, const NumberRange* range) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const BankSources sources = SourcesOf(files, kind);
  const RecordSource& pointer = sources.pointer;
  const RecordSource& packed = sources.packed;
  const RecordSource& index = sources.index;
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
                       DataSetsBeyondPointerFile(next_number, missing - 1));
  }
  CheckIndexRecords(index, count,
                    "the PointerFile counts " + Plural(count, "data set", "data sets"), findings);

  // The data sets in pieces on the workers; this thread takes their
  // findings in order and finds the copies, reading the earlier data sets
  // they are compared with, and the data sets a worker could not check,
  // from the files through a cache.
  for (const RecordSource* file : {&pointer, &packed, &index}) {
    if (file->file != nullptr) file->file->CacheReads(size_t{1} << 20);
  }
  const auto [first, last] =
      range != nullptr ? range->Within(count) : std::make_pair(int64_t{1}, count);
  const int64_t until = std::min(last, checked);
  const bool look_for_copies = findings.keeps_warnings();
  PackedElements elements(packed);
  DuplicateDataSets copies(sources, look_for_copies ? checked : 0);
  int64_t expected = 0;    // where the data set before ended; 0: none checked yet
  int64_t stopped_at = 0;  // the data set the check could not go past
  int64_t next_piece = first;
  auto take_check = [&](int64_t number, int64_t start, DataSetCheck& check, PackedElements& from,
                        std::span<const std::byte> index_record) {
    findings.AddAll(check.found);
    if (findings.stopped()) {
      stopped_at = number;
      return false;
    }
    if (!check.goes_on) {
      stopped_at = number;
      return false;
    }
    expected = check.position + check.elements;
    if (check.hashed) {
      copies.Add(
          check.hash, number, start, check.position, check.elements, [&] { return index_record; },
          [&] { return from.ReadSpan(check.position, check.elements); }, findings);
    }
    return true;
  };
  RunInOrder<DataSetPiece>(
      16,
      [&](DataSetPiece& piece) {
        if (next_piece > until) return false;
        piece.bank = &bank;
        piece.files = &sources;
        piece.names = names;
        piece.hash = look_for_copies;
        const int64_t take = std::min(kDataSetsPerPiece, until - next_piece + 1);
        PlanDataSetRun(bank, pointer, index, next_piece, take, &piece.run);
        next_piece += take;
        return true;
      },
      [&](DataSetPiece& piece) {
        for (const DataSetPiece::Result& result : piece.results) {
          if (result.check.hashed) copies.Prefetch(result.check.hash);
        }
        PackedElements from_piece = piece.run.Elements();
        for (int64_t i = 0; i < piece.run.count; ++i) {
          const int64_t number = piece.run.first + i;
          DataSetPiece::Result& result = piece.results[static_cast<size_t>(i)];
          if (result.usable && (expected == 0 || expected == result.start)) {
            if (!take_check(number, result.start, result.check, from_piece,
                            piece.run.IndexRecord(number))) {
              return false;
            }
            continue;
          }
          // Checked again from the files, as on one thread.
          const int64_t record = kNextPositionRecord + number;
          const int64_t start = PointerValue(*pointer.Read(record), false, record, true);
          const std::optional<std::vector<std::byte>> index_record = index.Read(number);
          std::span<const std::byte> index_bytes;
          if (index_record) index_bytes = *index_record;
          DataSetCheck again = CheckDataSet(bank, sources, elements, number, start, index_bytes,
                                            expected, look_for_copies, names);
          if (!take_check(number, start, again, elements, index_bytes)) return false;
        }
        return true;
      });
  if (stopped_at != 0) return "stopped at data set " + std::to_string(stopped_at);
  if (checked < count && until == checked) {
    return "stopped at data set " + std::to_string(checked + 1);
  }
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
std::string CheckActBank(BankFiles& files, Findings& findings, const NumberRange* chosen) {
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

  int64_t last_of_sets = 0;  // the last record of the sets before
  const auto [first_set, last_set] =
      chosen != nullptr ? chosen->Within(sets) : std::make_pair(int64_t{1}, sets);
  for (int64_t set = first_set; set <= last_set && !findings.stopped(); ++set) {
    const int64_t record = kNextPositionRecord + set;
    std::optional<std::vector<std::byte>> range = pointer.Read(record);
    if (!range) {
      findings.Violation(pointer, record, pointer.OffsetOf(record),
                         SetBeyondPointerFile(next_set, set));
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
  for (int64_t key = 1; all_sets && key <= keys.whole_records() && !findings.stopped(); ++key) {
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
                       EntriesBeyondFile(entries, file.whole_records()));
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
                       last < 1 ? "lastRecord " + std::to_string(last) + " is below 1"
                                : LastRecordBeyondFile(last, stoff.whole_records()));
  }
  return "last component number " + std::to_string(last - 1);
}

std::optional<std::string> FirstViolation(BankFiles& files, BankKind kind, const NumberRange& range,
                                          bool reference) {
  Findings findings = Findings::FirstViolationOnly();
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
  return findings.first_violation();
}

}  // namespace morvex::inspect
