// morvex-inspect diff: two data banks (two name files) compared kind by kind
// as a reader sees them: the counts first, then record by record (data set,
// component, entry, ACT line), each difference with the first field that
// differs and both values.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "banks/act_bank.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/inspector.h"
#include "inspect/records.h"
#include "inspect/stored_data_set.h"

namespace morvex::inspect {
namespace {

// Differences.Add goes on counting past this limit, so that the text output can tell how many it
// left out.
constexpr size_t kShownPerKind = 3;  // differences shown per kind without --all
// Entry n stands in record 10 + n: entry 1 in record 11, entry 5 in record 15.
constexpr int64_t kEntryCountRecord = 10;
constexpr size_t kReadCache = size_t{1} << 18;  // per file, for reading records in order

// `file` read record after record: through a cache instead of a system call
// a record.
const RecordSource& InOrder(const RecordSource& file) {
  // The cache is turned on in the object behind file.file, which is why a const `file` is enough.
  // A source without a file passes through unchanged, and returning the same reference lets
  // RawDataSets call this inside its initialisers.
  if (file.file != nullptr && file.exists) file.file->CacheReads(kReadCache);
  return file;
}

// The differences of one kind, the first few kept.
class Differences {
 public:
  explicit Differences(bool all) : all_(all) {}

  void Add(const std::string& item, std::string_view field, Json a, Json b) {
    // Counted before the limit is tested: with five differences and no --all, count_ ends at 5 and
    // items_ holds 3, from which Diff works out the 2 hidden ones.
    ++count_;
    if (!all_ && items_.size() >= kShownPerKind) return;
    items_.push_back({{"item", item}, {"field", field}, {"a", std::move(a)}, {"b", std::move(b)}});
  }
  int64_t count() const { return count_; }
  const Json& items() const { return items_; }

 private:
  bool all_;
  int64_t count_ = 0;
  // An array from the start, so that a kind without differences is written as an empty list and
  // not as null.
  Json items_ = Json::array();
};

// A field's value; a text without the blanks at its end.
Json ValueOf(std::span<const std::byte> record, const RecordField& field) {
  if (field.type != BinaryType::kText) return DecodedValue(record, field.offset, field.type);
  std::string text = DecodeText(record, field);
  // In "AB  " the last character that is not a blank is at 1, so the erase starts at 2. For a text
  // of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the text.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A field's size and name, of a record's fields and a bank's header fields.
size_t FieldSize(const RecordField& field) { return static_cast<size_t>(field.size()); }
size_t FieldSize(const BinaryField& field) {
  return static_cast<size_t>(BinaryTypeSize(field.type));
}
std::string_view FieldName(const RecordField& field) { return field.name; }
std::string_view FieldName(const BinaryField& field) { return HeaderFieldName(field.field); }

// The first field of `fields` whose bytes differ, with both values.
template <typename Fields, typename Value>
bool FirstDifference(std::span<const std::byte> a, std::span<const std::byte> b,
                     const Fields& fields, Value value, const std::string& item,
                     Differences& differences) {
  // The order of `fields` decides which difference is reported when several fields differ. Both
  // records must reach to the end of each field tried; the loop relies on its caller for that.
  for (const auto& field : fields) {
    const auto at = static_cast<size_t>(field.offset);
    const size_t size = FieldSize(field);
    // The raw bytes decide, and values are decoded only for a field that differs.
    if (std::memcmp(a.data() + at, b.data() + at, size) == 0) continue;
    differences.Add(item, FieldName(field), value(a, field), value(b, field));
    return true;
  }
  // Also the result when the records differ only in bytes that no listed field covers.
  return false;
}

// Compares records 1 to `count` of two files, field by field.
template <typename Fields, typename Value>
void CompareRecords(const RecordSource& a, const RecordSource& b, int64_t first, int64_t last,
                    const Fields& fields, Value value, const std::string& what,
                    int64_t number_offset, Differences& differences) {
  InOrder(a);
  InOrder(b);
  // Both ends are included. A `last` below `first` compares nothing: two entry files with no
  // entries give 11 to 10.
  for (int64_t record = first; record <= last; ++record) {
    // The offset turns a record number into the number a reader knows: record 13 of an entry file,
    // with offset 10, is entry 3.
    const std::string item = what + " " + std::to_string(record - number_offset);
    const std::optional<std::vector<std::byte>> ra = a.Read(record);
    const std::optional<std::vector<std::byte>> rb = b.Read(record);
    // A record that neither file gives is passed over without a difference. One that a single file
    // gives is reported as there or missing, since there are no two records to compare field by
    // field.
    if (!ra || !rb) {
      if (ra || rb)
        differences.Add(item, "record", ra ? "there" : "missing", rb ? "there" : "missing");
      continue;
    }
    FirstDifference(*ra, *rb, fields, value, item, differences);
  }
}

std::optional<int64_t> EntryCount(const RecordSource& file) {
  const std::optional<std::vector<std::byte>> header = file.Read(kEntryCountRecord);
  if (!header) return std::nullopt;
  const FieldValue<int64_t> count = ReadIntegerField(
      std::string_view(reinterpret_cast<const char*>(header->data()), kCountLineWidth));
  if (!count.ok) return std::nullopt;
  // The number stored is one more than the number of entries: a stored 8 means 7 entries, a stored
  // 1 means none. An unreadable number gives no count at all, which differs from a count of 0.
  return count.value - 1;
}

// A side without a count becomes a JSON null.
Json CountJson(const std::optional<int64_t>& count) { return count ? Json(*count) : Json(); }

// One side's count as the text shows it; `none` when there is none.
std::string CountText(const std::optional<int64_t>& count, const std::string& one,
                      const std::string& many, const std::string& none = "not built") {
  return count ? Plural(*count, one, many) : none;
}

// What each side holds, gathered while the kind is compared. The texts are filled in before any
// early return, so they are there even when the counts stop the comparison.
struct KindReport {
  std::string a;  // what A holds: "3 data sets", "not built"
  std::string b;
};

// Compares two counts; false when either side has none, so that nothing
// more can be compared.
bool CompareCounts(const std::optional<int64_t>& a, const std::optional<int64_t>& b,
                   std::string_view field, Differences& differences) {
  // Two missing counts are equal and add no difference, yet the result is false. Counts of 5 and 7
  // add one difference and still return true, so that the caller can go on with the 5 records both
  // sides have.
  if (a != b) differences.Add("count", field, CountJson(a), CountJson(b));
  return a && b;
}

void CompareEntryFiles(const RecordSource& a, const RecordSource& b, const EntryFileLayout& layout,
                       const std::string& what, const std::string& none, Differences& differences,
                       KindReport& report) {
  const std::optional<int64_t> count_a = a.exists ? EntryCount(a) : std::nullopt;
  const std::optional<int64_t> count_b = b.exists ? EntryCount(b) : std::nullopt;
  // Appended, not assigned: for a mixture bank the text already holds the data sets and a comma
  // when the reference file is compared.
  report.a += CountText(count_a, what + " entry", what + " entries", none);
  report.b += CountText(count_b, what + " entry", what + " entries", none);
  if (!CompareCounts(count_a, count_b, what + "Entries", differences)) return;
  // The text follows the code directly, so its offset is the width of the code.
  const std::array<RecordField, 2> fields = {{
      {"code", 0, BinaryType::kText, layout.code_width},
      {"text", layout.code_width, BinaryType::kText, layout.text_width},
  }};
  // Goes as far as the shorter file counts: with 5 and 7 entries, records 11 to 15 are compared,
  // and entries 6 and 7 show up in the count difference alone.
  CompareRecords(a, b, kEntryCountRecord + 1, kEntryCountRecord + std::min(*count_a, *count_b),
                 fields, ValueOf, what + " entry", kEntryCountRecord, differences);
}

std::optional<int64_t> PointerCounter(const RecordSource& pointer, bool act, int64_t record) {
  if (!pointer.exists) return std::nullopt;
  const std::optional<std::vector<std::byte>> bytes = pointer.Read(record);
  if (!bytes) return std::nullopt;
  // The record holds the next free number, one more than the last in use. `act` selects the record
  // layout, which must be that of the bank the file belongs to.
  return DecodeInteger(*bytes, PointerRecordFields(act, record).first) - 1;
}

// The bytes of data set `number` of `count` as they stand: its index record
// and its packed elements from its start position up to the next data set's
// (the next free position after the last one). Where these are the same in
// two banks a reader finds the same data set; nothing when a record is not
// there.
class RawDataSets {
 public:
  RawDataSets(BankFiles& files, BankKind kind)
      : pointer_(InOrder(SourceOf(files, kind, FileRole::kPointerFile))),
        index_(InOrder(SourceOf(files, kind, FileRole::kDataSetIndexFile))),
        packed_(InOrder(SourceOf(files, kind, FileRole::kPackedDataFile))),
        elements_(packed_) {}

  std::optional<std::vector<std::byte>> Read(int64_t number, int64_t count) {
    const int64_t record = kNextPositionRecord + number;
    // A data set ends where the next one starts. With a count of 3, data set 2 ends at the start
    // in data set 3's record, and data set 3 at the position in kNextPositionRecord.
    const int64_t next_record = number == count ? kNextPositionRecord : record + 1;
    const std::optional<std::vector<std::byte>> start = pointer_.Read(record);
    const std::optional<std::vector<std::byte>> next = pointer_.Read(next_record);
    std::optional<std::vector<std::byte>> bytes = index_.Read(number);
    if (!start || !next || !bytes) return std::nullopt;
    const int64_t first = DecodeInteger(*start, PointerRecordFields(false, record).first);
    const int64_t end = DecodeInteger(*next, PointerRecordFields(false, next_record).first);
    // Positions count from 1, and `end` is the first position after the data set, so end == first
    // is a data set without elements. A range that runs backwards or exceeds the work area is not
    // read, which leaves the data set to the slower comparison by fields.
    if (first < 1 || end < first || end - first > kWorkAreaElements) return std::nullopt;
    const std::vector<std::byte> elements = elements_.Read(first, end - first);
    // The start position itself is not part of the result, so equal data sets match even when they
    // lie at different places in their packed files.
    bytes->insert(bytes->end(), elements.begin(), elements.end());
    return bytes;
  }

 private:
  RecordSource pointer_;
  RecordSource index_;
  RecordSource packed_;
  // Must stay declared after packed_: members are initialised in the order of declaration, and
  // this one is built from packed_.
  PackedElements elements_;
};

// Compares data sets by number in two stages: raw bytes first, then, where those are not equal,
// the decoded index record, packed header and points. Each stage runs only if the one before
// recorded nothing, so a data set adds at most one difference.
void CompareDataSets(BankFiles& a, BankFiles& b, BankKind kind, Differences& differences,
                     KindReport& report) {
  const RecordSource pointer_a = SourceOf(a, kind, FileRole::kPointerFile);
  const RecordSource pointer_b = SourceOf(b, kind, FileRole::kPointerFile);
  const std::optional<int64_t> count_a = PointerCounter(pointer_a, false, kNextNumberRecord);
  const std::optional<int64_t> count_b = PointerCounter(pointer_b, false, kNextNumberRecord);
  report.a = CountText(count_a, "data set", "data sets");
  report.b = CountText(count_b, "data set", "data sets");
  if (!CompareCounts(count_a, count_b, "dataSets", differences)) return;
  StoredDataSets sets_a(a, kind);
  StoredDataSets sets_b(b, kind);
  const MixtureBankDescription& bank = sets_a.bank();
  const auto binary_value = [](std::span<const std::byte> record, const BinaryField& field) {
    return DecodedValue(record, field.offset, field.type);
  };
  RawDataSets raw_a(a, kind);
  RawDataSets raw_b(b, kind);
  for (int64_t number = 1; number <= std::min(*count_a, *count_b); ++number) {
    // Each bank is read with its own count, because the count decides which record gives the end
    // of its last data set.
    const std::optional<std::vector<std::byte>> bytes_a = raw_a.Read(number, *count_a);
    // The test of bytes_a is needed: two empty optionals compare equal, and a data set unreadable
    // in both banks would otherwise pass as the same.
    if (bytes_a && bytes_a == raw_b.Read(number, *count_b)) continue;  // the same, and fast
    const std::string item = "data set " + std::to_string(number);
    const StoredDataSet da = sets_a.Read(number);
    const StoredDataSet db = sets_b.Read(number);
    if (!da.index_record || !db.index_record) {
      if (da.index_record || db.index_record) {
        differences.Add(item, "indexRecord", da.index_record ? "there" : "missing",
                        db.index_record ? "there" : "missing");
        continue;
      }
    } else if (FirstDifference(*da.index_record, *db.index_record, bank.index_record, binary_value,
                               item, differences)) {
      continue;
    }
    if (FirstDifference(da.packed.header, db.packed.header, bank.packed_header, binary_value,
                        item + " packed header", differences)) {
      continue;
    }
    // Only points that both sides have are compared here; a different number of points is looked
    // at after the loop.
    const size_t points = std::min(da.packed.points.size(), db.packed.points.size());
    bool differs = false;
    for (size_t i = 0; i < points && !differs; ++i) {
      const Json row_a =
          PointRow(bank, da.packed.header_values, static_cast<int64_t>(i) + 1, da.packed.points[i]);
      const Json row_b =
          PointRow(bank, db.packed.header_values, static_cast<int64_t>(i) + 1, db.packed.points[i]);
      for (const auto& [name, value] : row_a.items()) {
        // A value that B's row lacks is compared, and shown, as null.
        const Json other = row_b.contains(name) ? row_b[name] : Json();
        if (value == other) continue;
        differences.Add(item + " point " + std::to_string(i + 1), name, value, other);
        differs = true;
        break;
      }
    }
    if (!differs && da.packed.points.size() != db.packed.points.size()) {
      differences.Add(item, "points read", da.packed.points.size(), db.packed.points.size());
    }
  }
}

void CompareActBanks(BankFiles& a, BankFiles& b, Differences& differences, KindReport& report) {
  const RecordSource pointer_a = SourceOf(a, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource pointer_b = SourceOf(b, BankKind::kAct, FileRole::kPointerFile);
  const std::optional<int64_t> lines_a = PointerCounter(pointer_a, true, kNextNumberRecord);
  const std::optional<int64_t> lines_b = PointerCounter(pointer_b, true, kNextNumberRecord);
  const std::optional<int64_t> sets_a = PointerCounter(pointer_a, true, kNextPositionRecord);
  const std::optional<int64_t> sets_b = PointerCounter(pointer_b, true, kNextPositionRecord);
  report.a = lines_a ? Plural(*lines_a, "line", "lines") + " in " + CountText(sets_a, "set", "sets")
                     : "not built";
  report.b = lines_b ? Plural(*lines_b, "line", "lines") + " in " + CountText(sets_b, "set", "sets")
                     : "not built";
  const bool lines = CompareCounts(lines_a, lines_b, "lines", differences);
  const bool sets = CompareCounts(sets_a, sets_b, "sets", differences);
  // Both counts are compared before this test, so that a difference in each is recorded. Joining
  // the two calls with && would skip the second when the first returns false.
  if (!lines || !sets) return;
  const auto pointer_value = [](std::span<const std::byte> record, const RecordField& field) {
    return Json(DecodeInteger(record, field));
  };
  // The layout of the first set's record serves for the records of all sets compared below.
  const PointerRecordLayout range = PointerRecordFields(true, kNextPositionRecord + 1);
  const std::array<RecordField, 2> range_fields = {range.first, range.second};
  CompareRecords(pointer_a, pointer_b, kNextPositionRecord + 1,
                 kNextPositionRecord + std::min(*sets_a, *sets_b), range_fields, pointer_value,
                 "set", kNextPositionRecord, differences);
  CompareRecords(SourceOf(a, BankKind::kAct, FileRole::kDataSetIndexFile),
                 SourceOf(b, BankKind::kAct, FileRole::kDataSetIndexFile), 1,
                 std::min(*lines_a, *lines_b), kActIndexRecord, ValueOf, "line", 0, differences);
  const RecordSource keys_a = SourceOf(a, BankKind::kAct, FileRole::kPackedDataFile);
  const RecordSource keys_b = SourceOf(b, BankKind::kAct, FileRole::kPackedDataFile);
  const std::array<RecordField, 1> key_fields = {kActLineRecordField};
  // Up to the longer file, unlike the comparisons above: a line key that only one bank holds is
  // reported as a missing record.
  CompareRecords(keys_a, keys_b, 1, std::max(keys_a.whole_records(), keys_b.whole_records()),
                 key_fields, pointer_value, "line key", 0, differences);
}

void CompareComponents(BankFiles& a, BankFiles& b, Differences& differences, KindReport& report) {
  const RecordSource stoff_a = SourceOf(a, BankKind::kComponentDirectory, FileRole::kStoffDat);
  const RecordSource stoff_b = SourceOf(b, BankKind::kComponentDirectory, FileRole::kStoffDat);
  auto last = [](const RecordSource& stoff) -> std::optional<int64_t> {
    if (!stoff.exists) return std::nullopt;
    const std::optional<std::vector<std::byte>> header = stoff.Read(1);
    if (!header) return std::nullopt;
    // Record 1 is the header, so component n stands in record n + 1: a last record of 51 means
    // component 50.
    return DecodeInteger(*header, kStoffLastRecordField) - 1;
  };
  const std::optional<int64_t> last_a = last(stoff_a);
  const std::optional<int64_t> last_b = last(stoff_b);
  report.a = last_a ? "last component number " + std::to_string(*last_a) : "not built";
  report.b = last_b ? "last component number " + std::to_string(*last_b) : "not built";
  if (!CompareCounts(last_a, last_b, "lastComponentNumber", differences)) return;
  // Turns component numbers back into records: with last components 50 and 60, records 2 to 51 are
  // compared and named components 1 to 50.
  CompareRecords(stoff_a, stoff_b, 2, std::min(*last_a, *last_b) + 1, kStoffComponentRecord,
                 ValueOf, "component", 1, differences);
}

}  // namespace

int Diff(BankFiles& a, BankFiles& b, const std::vector<BankKind>& kinds, bool all,
         const Output& output) {
  std::vector<BankKind> chosen = kinds;
  if (chosen.empty()) {
    // Relies on the values of BankKind running from 1 to kKindCount without a gap.
    for (int kind = 1; kind <= kKindCount; ++kind) chosen.push_back(static_cast<BankKind>(kind));
  }
  Json report = {{"kinds", Json::array()}};
  int64_t differing = 0;
  for (BankKind kind : chosen) {
    // New for each kind, so the limit on shown differences starts again. The data sets of a
    // mixture bank and its reference entries share one limit.
    Differences differences(all);
    KindReport counts;
    switch (kind) {
      case BankKind::kComponentDirectory:
        CompareComponents(a, b, differences, counts);
        break;
      case BankKind::kJournal:
        CompareEntryFiles(SourceOf(a, kind, FileRole::kJournalDat),
                          SourceOf(b, kind, FileRole::kJournalDat), kJournalFileLayout, "journal",
                          "not built", differences, counts);
        break;
      case BankKind::kAct:
        CompareActBanks(a, b, differences, counts);
        break;
      default:
        CompareDataSets(a, b, kind, differences, counts);
        break;
    }
    if (IsMixtureBank(kind)) {
      counts.a += ", ";
      counts.b += ", ";
      CompareEntryFiles(SourceOf(a, kind, FileRole::kReferenceFile),
                        SourceOf(b, kind, FileRole::kReferenceFile), kReferenceFileLayout,
                        "reference", "no reference file", differences, counts);
    }
    // Counts kinds, not differences; the return value and the closing line rest on it.
    differing += differences.count() > 0 ? 1 : 0;
    report["kinds"].push_back({{"kind", KindName(kind)},
                               {"a", counts.a},
                               {"b", counts.b},
                               {"differences", differences.count()},
                               {"shown", differences.items()}});
  }
  report["kindsDiffering"] = differing;

  if (output.json) {
    output.Write(report);
  } else {
    // The text is made from the same report that --json writes, so both show the same differences.
    for (const Json& kind : report["kinds"]) {
      std::string name = kind["kind"].get<std::string>() + ":";
      // Pads short names to 11 columns so that the texts line up; the max keeps resize from
      // cutting a longer name.
      name.resize(std::max<size_t>(name.size(), 11), ' ');
      const int64_t count = kind["differences"].get<int64_t>();
      if (count == 0) {
        // Without differences the counts agree, so A's text speaks for both banks.
        output.out << name << "the same: " << kind["a"].get<std::string>() << '\n';
      } else {
        output.out << name << "A " << kind["a"].get<std::string>() << "; B "
                   << kind["b"].get<std::string>() << '\n';
      }
      for (const Json& item : kind["shown"]) {
        output.out << "  " << item["item"].get<std::string>() << ": "
                   << item["field"].get<std::string>() << " " << JsonText(item["a"]) << " (A), "
                   << JsonText(item["b"]) << " (B)\n";
      }
      const int64_t hidden = count - static_cast<int64_t>(kind["shown"].size());
      if (hidden > 0) output.out << "  ... and " << hidden << " more (--all shows them)\n";
    }
    output.out << (differing == 0 ? std::string("the banks are the same")
                                  : Plural(differing, "kind differs", "kinds differ"))
               << '\n';
  }
  return differing == 0 ? 0 : 1;
}

}  // namespace morvex::inspect
