// morvex-inspect diff: two data banks (two name files) compared kind by kind
// as a reader sees them: the counts first, then the records. The data sets
// of a packed bank and the entries of the journal and the reference files
// are matched by content (Alignment), so that one inserted, removed or
// moved is told as such and the others are compared with their match; the
// components (by number) and the ACT bank's sets, lines and line keys are
// compared in place. Every field and point that differs is a difference;
// the first few of each kind are shown, all of them with --all.
//
// Every loop goes as far as the files hold: a counter that counts beyond
// them is compared as far as they hold and reported at the end, on
// standard error, as check reports it (status 2).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "banks/act_layout.h"
#include "banks/mixture_codec.h"
#include "banks/packed_store.h"
#include "banks/pointer_file.h"
#include "common/columns.h"
#include "directory/component_directory.h"
#include "directory/entry_file.h"
#include "directory/journal_file.h"
#include "directory/reference_file.h"
#include "inspect/alignment.h"
#include "inspect/command_arguments.h"
#include "inspect/command_table.h"
#include "inspect/content_key.h"
#include "inspect/in_order.h"
#include "inspect/inspector.h"
#include "inspect/records.h"
#include "inspect/report.h"
#include "inspect/stored_data_set.h"

namespace morvex::inspect {
namespace {

constexpr size_t kShownPerKind = 20;  // differences shown per kind without --all
constexpr size_t kShownPerItem = 3;   // of one data set, component, entry or line
constexpr int64_t kEntryCountRecord = 10;
constexpr size_t kReadCache = size_t{1} << 18;  // per file, for reading records in order

// `file` read record after record: through a cache instead of a system call
// a record.
const RecordSource& InOrder(const RecordSource& file) {
  if (file.file != nullptr && file.exists) file.file->CacheReads(kReadCache);
  return file;
}

// How values are compared: exactly, or reals within a relative tolerance.
struct Comparison {
  double tolerance = 0;

  bool Same(const Json& a, const Json& b, bool real) const {
    if (a == b) return true;
    if (!real || tolerance <= 0 || !a.is_number() || !b.is_number()) return false;
    const double x = a.get<double>();
    const double y = b.get<double>();
    return std::fabs(x - y) <= tolerance * std::max(std::fabs(x), std::fabs(y));
  }
};

// One difference: what differs (`item`, a data set, a point, an entry),
// the field and both values. A difference of place (`field` "place": an
// item moved, or not in the other bank) says it in `item` and gives its
// numbers in each bank, and for an entry its code and text.
struct Difference {
  std::string item;
  std::string field;
  Json a;
  Json b;
  Json entry;  // {"code", "text"} of an entry in one bank only
};

// The report, written as it is found: the kinds one after the other, each
// its line, then its differences (the first kShownPerKind, and of one item
// the first kShownPerItem, without --all) and the count of those not
// shown. Text for people; with --json an object per kind in "kinds", its
// differences shown in "shown" and their count after them.
class DiffReport {
 public:
  DiffReport(const Output& output, bool all) : output_(output), all_(all) {
    if (output_.json) output_.out << "{\n  \"kinds\": [";
  }

  // The kind and what A and B hold, for its line.
  void BeginKind(const std::string& kind, std::string a, std::string b) {
    kind_ = kind;
    a_ = std::move(a);
    b_ = std::move(b);
    count_ = 0;
    shown_ = 0;
    shown_of_item_ = 0;
    item_.clear();
    begun_ = false;
  }
  // A difference; `group` names what kShownPerItem counts (a data set),
  // empty for one alone.
  void Add(const Difference& difference, const std::string& group = {}) {
    ++count_;
    if (group.empty() || group != item_) {
      item_ = group;
      shown_of_item_ = 0;
    }
    ++shown_of_item_;
    if (!all_ && (shown_ >= kShownPerKind || (!group.empty() && shown_of_item_ > kShownPerItem))) {
      return;
    }
    Begin();
    ++shown_;
    if (output_.json) {
      Json item = {{"item", difference.item},
                   {"field", difference.field},
                   {"a", difference.a},
                   {"b", difference.b}};
      if (!difference.entry.is_null()) item.update(difference.entry);
      std::string text = JsonText(item, 2);
      std::string indented = "        ";
      for (char c : text) {
        indented += c;
        if (c == '\n') indented += "        ";
      }
      output_.out << (shown_ == 1 ? "\n" : ",\n") << indented;
      return;
    }
    if (difference.field == "place") {
      output_.out << "  " << difference.item;
      if (!difference.entry.is_null()) {
        output_.out << ": code " << JsonText(difference.entry["code"]) << ", text "
                    << JsonText(difference.entry["text"]);
      }
      output_.out << '\n';
      return;
    }
    output_.out << "  " << difference.item << ": " << difference.field << " "
                << JsonText(difference.a) << " (A), " << JsonText(difference.b) << " (B)\n";
  }

  int64_t count() const { return count_; }

  void EndKind() {
    Begin();
    if (count_ > 0) ++differing_;
    if (output_.json) {
      output_.out << (shown_ == 0 ? "]" : "\n      ]") << ",\n      \"differences\": " << count_
                  << "\n    }";
    } else {
      const int64_t hidden = count_ - static_cast<int64_t>(shown_);
      if (hidden > 0) output_.out << "  ... and " << hidden << " more (--all shows them)\n";
    }
    output_.out.flush();
  }

  int64_t Finish() {
    if (output_.json) {
      output_.out << (kinds_ == 0 ? "]" : "\n  ]") << ",\n  \"kindsDiffering\": " << differing_
                  << "\n}\n";
    } else {
      output_.out << (differing_ == 0 ? std::string("the banks are the same")
                                      : Plural(differing_, "kind differs", "kinds differ"))
                  << '\n';
    }
    return differing_;
  }

 private:
  // The kind's line, once it is known whether the kind differs: before its
  // first difference, or at its end.
  void Begin() {
    if (begun_) return;
    begun_ = true;
    if (output_.json) {
      output_.out << (kinds_ == 0 ? "\n" : ",\n")
                  << "    {\n      \"kind\": " << JsonText(Json(kind_))
                  << ",\n      \"a\": " << JsonText(Json(a_))
                  << ",\n      \"b\": " << JsonText(Json(b_)) << ",\n      \"shown\": [";
      ++kinds_;
      return;
    }
    std::string name = kind_ + ":";
    name.resize(std::max<size_t>(name.size(), 11), ' ');
    if (count_ == 0) {
      output_.out << name << "the same: " << a_ << '\n';
    } else {
      output_.out << name << "A " << a_ << "; B " << b_ << '\n';
    }
  }

  const Output& output_;
  bool all_;
  std::string kind_;
  std::string a_;
  std::string b_;
  bool begun_ = false;
  int64_t count_ = 0;
  size_t shown_ = 0;
  std::string item_;  // the group of the differences last added
  size_t shown_of_item_ = 0;
  int64_t kinds_ = 0;
  int64_t differing_ = 0;
};

// A counter beyond what its file holds, in check's words, for the end.
class Damage {
 public:
  void Note(const std::string& bank, const RecordSource& file, int64_t record,
            const std::string& message) {
    lines_.push_back(bank + ": " + FindingLine("violation", file, record, message));
  }
  // Reports what was noted: status 2.
  void ThrowIfAny() const {
    if (lines_.empty()) return;
    std::string text;
    for (const std::string& line : lines_) {
      text += (text.empty() ? "" : "\nmorvex-inspect: ") + line;
    }
    throw UsageError(text);
  }

 private:
  std::vector<std::string> lines_;
};

// A field's value; a text without the blanks at its end.
Json ValueOf(std::span<const std::byte> record, const RecordField& field) {
  if (field.type != BinaryType::kText) return DecodedValue(record, field.offset, field.type);
  std::string text = DecodeText(record, field);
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

// Every field of `fields` whose values differ, as differences of `item`.
template <typename Fields, typename Value>
void FieldDifferences(std::span<const std::byte> a, std::span<const std::byte> b,
                      const Fields& fields, Value value, const std::string& item,
                      const Comparison& comparison, DiffReport& report) {
  for (const auto& field : fields) {
    const auto at = static_cast<size_t>(field.offset);
    if (std::memcmp(a.data() + at, b.data() + at, FieldSize(field)) == 0) continue;
    Json value_a = value(a, field);
    Json value_b = value(b, field);
    if (comparison.Same(value_a, value_b, IsRealType(field.type))) continue;
    report.Add({item, std::string(FieldName(field)), std::move(value_a), std::move(value_b), {}},
               item);
  }
}

std::optional<int64_t> EntryCount(const RecordSource& file) {
  const std::optional<std::vector<std::byte>> header = file.Read(kEntryCountRecord);
  if (!header) return std::nullopt;
  const FieldValue<int64_t> count = ReadIntegerField(
      std::string_view(reinterpret_cast<const char*>(header->data()), kCountLineWidth));
  if (!count.ok) return std::nullopt;
  return count.value - 1;
}

Json CountJson(const std::optional<int64_t>& count) { return count ? Json(*count) : Json(); }

// Compares two counts; false when either side has none, so that nothing
// more can be compared.
bool CompareCounts(const std::optional<int64_t>& a, const std::optional<int64_t>& b,
                   std::string_view field, DiffReport& report) {
  if (a != b) report.Add({"count", std::string(field), CountJson(a), CountJson(b), {}});
  return a && b;
}

// "data set 5", "data sets 5 to 8".
std::string Numbered(const std::string& one, const std::string& many, int64_t first,
                     int64_t count) {
  if (count == 1) return one + " " + std::to_string(first);
  return many + " " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

Json Numbers(int64_t first, int64_t count) {
  if (count == 1) return first;
  return Json::array({first, first + count - 1});
}

// The differences of place that an alignment tells: `one` and `many` name
// the items ("data set", "data sets").
void PlaceDifference(const Alignment::Event& event, const std::string& one, const std::string& many,
                     DiffReport& report, Json entry = {}) {
  const int64_t n = event.count;
  switch (event.kind) {
    case Alignment::Event::kMoved:
      report.Add({"B holds " + Numbered(one, many, event.a, n) + " of A as its " +
                      Numbered(one, many, event.b, n),
                  "place", Numbers(event.a, n), Numbers(event.b, n), std::move(entry)});
      break;
    case Alignment::Event::kOnlyInA:
      report.Add(
          {Numbered(one, many, event.a, n) + " of A " + (n == 1 ? "is" : "are") + " not in B",
           "place", Numbers(event.a, n), Json(), std::move(entry)});
      break;
    case Alignment::Event::kOnlyInB:
      report.Add(
          {Numbered(one, many, event.b, n) + " of B " + (n == 1 ? "is" : "are") + " not in A",
           "place", Json(), Numbers(event.b, n), std::move(entry)});
      break;
    case Alignment::Event::kChanged:
      break;
  }
}

// "data set 5", or "data set 5 (6 of B)" where its number in B differs.
std::string PairName(const std::string& one, int64_t a, int64_t b) {
  return one + " " + std::to_string(a) + (a == b ? "" : " (" + std::to_string(b) + " of B)");
}

// ---------------------------------------------------------------------------
// The journal and the reference files.

struct EntryHeld {
  std::optional<int64_t> count;  // what record 10 counts
  int64_t held = 0;              // entries the file holds of them
};

EntryHeld HeldEntries(const RecordSource& file, const std::string& bank, Damage& damage) {
  EntryHeld entries;
  if (!file.exists) return entries;
  entries.count = EntryCount(file);
  if (!entries.count) return entries;
  const int64_t records = std::max<int64_t>(file.whole_records() - kEntryCountRecord, 0);
  entries.held = std::clamp<int64_t>(*entries.count, 0, records);
  if (*entries.count > records) {
    damage.Note(bank, file, kEntryCountRecord,
                EntriesBeyondFile(*entries.count, file.whole_records()));
  }
  return entries;
}

void CompareEntryFiles(const RecordSource& a, const RecordSource& b, const EntryFileLayout& layout,
                       const std::string& what, const Comparison& comparison, DiffReport& report,
                       Damage& damage) {
  InOrder(a);
  InOrder(b);
  const EntryHeld entries_a = HeldEntries(a, "A", damage);
  const EntryHeld entries_b = HeldEntries(b, "B", damage);
  if (!CompareCounts(entries_a.count, entries_b.count, what + "Entries", report)) return;
  const std::array<RecordField, 2> fields = {{
      {"code", 0, BinaryType::kText, layout.code_width},
      {"text", layout.code_width, BinaryType::kText, layout.text_width},
  }};
  auto record = [](const RecordSource& file, int64_t entry) {
    return file.Read(kEntryCountRecord + entry);
  };
  Alignment alignment(entries_a.held, entries_b.held);
  for (int64_t n = 1; n <= std::max(entries_a.held, entries_b.held); ++n) {
    const std::optional<std::vector<std::byte>> ra =
        n <= entries_a.held ? record(a, n) : std::nullopt;
    const std::optional<std::vector<std::byte>> rb =
        n <= entries_b.held ? record(b, n) : std::nullopt;
    const bool same = ra && rb && *ra == *rb;
    alignment.InPlace(n, same, ra ? std::optional(ContentHash(*ra)) : std::nullopt);
  }
  for (int64_t n = alignment.NextToMatch(1); n != 0; n = alignment.NextToMatch(n + 1)) {
    const std::optional<std::vector<std::byte>> rb = record(b, n);
    if (!rb) continue;
    alignment.Match(n, ContentHash(*rb),
                    [&](int64_t candidate) { return record(a, candidate) == rb; });
  }
  alignment.Finish();
  auto entry_of = [&](const std::vector<std::byte>& bytes) {
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string code_text = text.substr(0, static_cast<size_t>(layout.code_width));
    const FieldValue<int64_t> code = ReadIntegerField(code_text);
    std::string entry_text = text.substr(static_cast<size_t>(layout.code_width));
    entry_text.erase(entry_text.find_last_not_of(' ') + 1);
    return Json{{"code", code.ok ? Json(code.value) : Json(code_text)}, {"text", entry_text}};
  };
  const std::string one = what + " entry";
  const std::string many = what + " entries";
  Alignment::Event event;
  while (alignment.Next(&event)) {
    if (event.kind == Alignment::Event::kChanged) {
      const std::string item = PairName(one, event.a, event.b);
      FieldDifferences(*record(a, event.a), *record(b, event.b), fields, ValueOf, item, comparison,
                       report);
      continue;
    }
    if (event.kind == Alignment::Event::kMoved) {
      PlaceDifference(event, one, many, report);
      continue;
    }
    // An entry in one bank only is shown with its code and text, one line
    // an entry.
    const bool in_a = event.kind == Alignment::Event::kOnlyInA;
    for (int64_t k = 0; k < event.count; ++k) {
      Alignment::Event single = event;
      single.count = 1;
      (in_a ? single.a : single.b) += k;
      PlaceDifference(single, one, many, report,
                      entry_of(*record(in_a ? a : b, in_a ? single.a : single.b)));
    }
  }
}

// ---------------------------------------------------------------------------
// The packed banks.

struct BankSide {
  RecordSource pointer;
  RecordSource index;
  RecordSource packed;
  std::optional<int64_t> count;  // what PointerFile record 9 counts
  int64_t held = 0;              // data sets whose start position the file holds
};

BankSide SideOf(BankFiles& files, BankKind kind, const std::string& bank, Damage& damage) {
  BankSide side{SourceOf(files, kind, FileRole::kPointerFile),
                SourceOf(files, kind, FileRole::kDataSetIndexFile),
                SourceOf(files, kind, FileRole::kPackedDataFile), std::nullopt, 0};
  if (!side.pointer.exists) return side;
  const std::optional<std::vector<std::byte>> record = side.pointer.Read(kNextNumberRecord);
  if (!record) return side;
  const int64_t next = DecodeInteger(*record, PointerRecordFields(false, kNextNumberRecord).first);
  side.count = next - 1;
  const int64_t starts = std::max<int64_t>(side.pointer.whole_records() - kNextPositionRecord, 0);
  side.held = std::clamp<int64_t>(*side.count, 0, std::min(starts, side.index.whole_records()));
  if (*side.count > starts) {
    damage.Note(bank, side.pointer, kNextNumberRecord,
                DataSetsBeyondPointerFile(next, side.pointer.whole_records()));
  }
  if (side.index.exists && *side.count > side.index.whole_records()) {
    damage.Note(bank, side.index, side.index.whole_records() + 1,
                CountedBeyond(side.index, "the PointerFile counts " +
                                              Plural(*side.count, "data set", "data sets")));
  }
  return side;
}

// A data set's content as bytes: its index record, then its packed
// elements from its start position as its packed header counts them. None
// where the bank does not hold it whole (no index record, a position that
// is none, counts beyond the bank's limits, elements beyond the file).
bool ContentOf(const MixtureBankDescription& bank, PackedElements& elements, int64_t start,
               std::span<const std::byte> index_record, std::vector<std::byte>* content) {
  content->clear();
  if (index_record.empty() || start < 1 || start > kMostPosition) return false;
  const PackedDataSet extent = ReadPackedExtent(bank, elements, start, nullptr);
  if (!extent.complete) return false;
  const std::span<const std::byte> packed = elements.ReadSpan(start, extent.elements);
  content->assign(index_record.begin(), index_record.end());
  content->insert(content->end(), packed.begin(), packed.end());
  return true;
}

// Reads data sets' contents from the files, on this thread.
class ContentReader {
 public:
  ContentReader(const MixtureBankDescription& bank, const BankSide& side)
      : bank_(bank),
        side_(side),
        elements_(side.packed),
        pointer_record_(16),
        index_record_(static_cast<size_t>(side.index.record_length())) {}

  bool Read(int64_t number, std::vector<std::byte>* content) {
    content->clear();
    const int64_t record = kNextPositionRecord + number;
    if (side_.pointer.file == nullptr || side_.index.file == nullptr ||
        record > side_.pointer.whole_records() || number > side_.index.whole_records() ||
        !side_.pointer.file->ReadRecord(record, pointer_record_) ||
        !side_.index.file->ReadRecord(number, index_record_)) {
      return false;
    }
    return ContentOf(bank_, elements_,
                     DecodeInteger(pointer_record_, PointerRecordFields(false, record).first),
                     index_record_, content);
  }

 private:
  const MixtureBankDescription& bank_;
  const BankSide& side_;
  PackedElements elements_;
  std::vector<std::byte> pointer_record_;
  std::vector<std::byte> index_record_;
};

// Data sets n to n + count - 1 of both banks, compared in place on a worker.
class InPlacePiece : public InOrderPiece {
 public:
  const MixtureBankDescription* bank = nullptr;
  const BankSide* side_a = nullptr;
  const BankSide* side_b = nullptr;
  DataSetRun a;
  DataSetRun b;
  std::array<OwnReader, 4> readers;  // A's and B's index and packed files
  int64_t a_held = 0;
  int64_t b_held = 0;
  struct Result {
    bool same = false;
    bool again = false;  // beyond the piece's blocks: read from the files
    std::optional<uint64_t> a_hash;
  };
  std::vector<Result> results;

  void Work() override {
    FetchDataSetRun(side_a->index, side_a->packed, readers[0], readers[1], &a);
    FetchDataSetRun(side_b->index, side_b->packed, readers[2], readers[3], &b);
    const int64_t count = std::max(a.count, b.count);
    results.assign(static_cast<size_t>(count), Result());
    PackedElements a_elements = a.Elements();
    PackedElements b_elements = b.Elements();
    std::vector<std::byte> a_content;
    std::vector<std::byte> b_content;
    for (int64_t i = 0; i < count; ++i) {
      Result& result = results[static_cast<size_t>(i)];
      const int64_t number = std::max(a.first, b.first) + i;
      a_elements.ResetOutside();
      b_elements.ResetOutside();
      const bool in_a =
          number <= a_held && ContentOf(*bank, a_elements, a.Start(number).value_or(0),
                                        a.IndexRecord(number), &a_content);
      const bool in_b =
          number <= b_held && ContentOf(*bank, b_elements, b.Start(number).value_or(0),
                                        b.IndexRecord(number), &b_content);
      if (a_elements.outside() || b_elements.outside()) {
        result.again = true;
        continue;
      }
      result.same = in_a && in_b && a_content == b_content;
      if (!result.same && in_a) result.a_hash = ContentHash(a_content);
    }
  }
};

constexpr int64_t kDataSetsPerPiece = 256;
// The data sets of B a piece of the matching reads lie within this many
// of each other, so that its blocks stay a few MiB.
constexpr int64_t kMatchSpan = 2048;

// Data sets of B not the same in place: their contents and hashes, made on
// a worker for the matching on this thread. Where B holds A's data sets
// shifted (after a data set inserted or removed) the match of B's data set
// b is mostly A's data set b - offset, the offset of the match before: the
// worker compares that one too, so that this thread need not read it.
class MatchPiece : public InOrderPiece {
 public:
  const MixtureBankDescription* bank = nullptr;
  const BankSide* side_a = nullptr;
  const BankSide* side_b = nullptr;
  std::array<OwnReader, 4> readers;  // B's and A's index and packed files
  DataSetRun run;                    // B's data sets from the first to match to the last
  DataSetRun guessed;                // A's data sets at the offset
  int64_t offset = 0;                // b - a of the guess
  std::vector<int64_t> numbers;      // B's data sets to match
  struct Found {
    bool again = false;  // beyond the piece's blocks: read from the files
    bool has = false;    // it has a content
    uint64_t hash = 0;
    size_t at = 0;  // its content in `contents`
    size_t size = 0;
    bool guess_known = false;  // A's data set number - offset was compared
    bool guess_same = false;
  };
  std::vector<Found> found;
  std::vector<std::byte> contents;

  void Work() override {
    FetchDataSetRun(side_b->index, side_b->packed, readers[0], readers[1], &run);
    FetchDataSetRun(side_a->index, side_a->packed, readers[2], readers[3], &guessed);
    found.assign(numbers.size(), Found());
    contents.clear();
    PackedElements elements = run.Elements();
    PackedElements guessed_elements = guessed.Elements();
    std::vector<std::byte> content;
    std::vector<std::byte> guess;
    for (size_t i = 0; i < numbers.size(); ++i) {
      Found& item = found[i];
      const int64_t number = numbers[i];
      elements.ResetOutside();
      item.has = ContentOf(*bank, elements, run.Start(number).value_or(0), run.IndexRecord(number),
                           &content);
      if (elements.outside()) {
        item.again = true;
        item.has = false;
        continue;
      }
      if (!item.has) continue;
      item.hash = ContentHash(content);
      item.at = contents.size();
      item.size = content.size();
      contents.insert(contents.end(), content.begin(), content.end());
      const int64_t a = number - offset;
      if (a < guessed.first || a >= guessed.first + guessed.count) continue;
      guessed_elements.ResetOutside();
      const bool has = ContentOf(*bank, guessed_elements, guessed.Start(a).value_or(0),
                                 guessed.IndexRecord(a), &guess);
      if (guessed_elements.outside()) continue;
      item.guess_known = true;
      item.guess_same = has && guess == content;
    }
  }
};

// Compares data set a of A with data set b of B, the same data set
// changed: every field of the index records, the packed headers where the
// index records do not tell them apart, and every value of every point.
void CompareDataSetPair(StoredDataSets& sets_a, StoredDataSets& sets_b, int64_t a, int64_t b,
                        const Comparison& comparison, DiffReport& report) {
  const MixtureBankDescription& bank = sets_a.bank();
  const std::string item = PairName("data set", a, b);
  const StoredDataSet da = sets_a.Read(a);
  const StoredDataSet db = sets_b.Read(b);
  const auto binary_value = [](std::span<const std::byte> record, const BinaryField& field) {
    return DecodedValue(record, field.offset, field.type);
  };
  const int64_t before = report.count();
  if (!da.index_record || !db.index_record) {
    if (da.index_record || db.index_record) {
      report.Add({item,
                  "indexRecord",
                  da.index_record ? "there" : "missing",
                  db.index_record ? "there" : "missing",
                  {}},
                 item);
    }
  } else {
    FieldDifferences(*da.index_record, *db.index_record, bank.index_record, binary_value, item,
                     comparison, report);
  }
  // The packed header holds the index record's values again: it is looked
  // at where the index records do not differ.
  if (report.count() == before) {
    FieldDifferences(da.packed.header, db.packed.header, bank.packed_header, binary_value,
                     item + " packed header", comparison, report);
  }
  const size_t points = std::max(da.packed.points.size(), db.packed.points.size());
  for (size_t i = 0; i < points; ++i) {
    const std::string point = item + " point " + std::to_string(i + 1);
    if (i >= da.packed.points.size() || i >= db.packed.points.size()) {
      report.Add({point,
                  "point",
                  i < da.packed.points.size() ? "there" : "missing",
                  i < db.packed.points.size() ? "there" : "missing",
                  {}},
                 item);
      continue;
    }
    const Json row_a =
        PointRow(bank, da.packed.header_values, static_cast<int64_t>(i) + 1, da.packed.points[i]);
    const Json row_b =
        PointRow(bank, db.packed.header_values, static_cast<int64_t>(i) + 1, db.packed.points[i]);
    for (const auto& [name, value] : row_a.items()) {
      const Json other = row_b.contains(name) ? row_b[name] : Json();
      if (comparison.Same(value, other, true)) continue;
      report.Add({point, name, value, other, {}}, item);
    }
    for (const auto& [name, value] : row_b.items()) {
      if (!row_a.contains(name)) report.Add({point, name, Json(), value, {}}, item);
    }
  }
}

void CompareDataSets(BankFiles& a, BankFiles& b, BankKind kind, const Comparison& comparison,
                     DiffReport& report, Damage& damage) {
  const MixtureBankDescription& bank = *MixtureBankOf(kind);
  const BankSide side_a = SideOf(a, kind, "A", damage);
  const BankSide side_b = SideOf(b, kind, "B", damage);
  if (!CompareCounts(side_a.count, side_b.count, "dataSets", report)) return;
  for (const BankSide* side : {&side_a, &side_b}) {
    InOrder(side->pointer);
    InOrder(side->index);
    InOrder(side->packed);
  }

  // 1. In place, on the workers.
  Alignment alignment(side_a.held, side_b.held);
  ContentReader read_a(bank, side_a);
  ContentReader read_b(bank, side_b);
  std::vector<std::byte> content_a;
  std::vector<std::byte> content_b;
  const int64_t longest = std::max(side_a.held, side_b.held);
  int64_t next = 1;
  RunInOrder<InPlacePiece>(
      12,
      [&](InPlacePiece& piece) {
        if (next > longest) return false;
        const int64_t take = std::min(kDataSetsPerPiece, longest - next + 1);
        piece.bank = &bank;
        piece.side_a = &side_a;
        piece.side_b = &side_b;
        piece.a_held = side_a.held;
        piece.b_held = side_b.held;
        PlanDataSetRun(bank, side_a.pointer, side_a.index, next,
                       std::clamp<int64_t>(side_a.held - next + 1, 0, take), &piece.a);
        PlanDataSetRun(bank, side_b.pointer, side_b.index, next,
                       std::clamp<int64_t>(side_b.held - next + 1, 0, take), &piece.b);
        piece.a.first = piece.b.first = next;
        piece.a.count = std::min(piece.a.count, take);
        piece.b.count = std::min(piece.b.count, take);
        next += take;
        return true;
      },
      [&](InPlacePiece& piece) {
        for (const InPlacePiece::Result& result : piece.results) {
          if (result.a_hash) alignment.Prefetch(*result.a_hash);
        }
        for (size_t i = 0; i < piece.results.size(); ++i) {
          const int64_t number = piece.a.first + static_cast<int64_t>(i);
          InPlacePiece::Result& result = piece.results[i];
          if (result.again) {
            const bool in_a = number <= side_a.held && read_a.Read(number, &content_a);
            const bool in_b = number <= side_b.held && read_b.Read(number, &content_b);
            result.same = in_a && in_b && content_a == content_b;
            result.a_hash.reset();
            if (!result.same && in_a) result.a_hash = ContentHash(content_a);
          }
          alignment.InPlace(number, result.same, result.a_hash);
        }
        return true;
      });

  // 2. B's data sets not the same in place, found among A's by content:
  // their contents read and hashed on the workers, looked up here.
  int64_t to_match = alignment.NextToMatch(1);
  int64_t offset = 0;  // b - a of the last match
  RunInOrder<MatchPiece>(
      12,
      [&](MatchPiece& piece) {
        if (to_match == 0) return false;
        piece.bank = &bank;
        piece.numbers.clear();
        while (to_match != 0 && piece.numbers.size() < static_cast<size_t>(kDataSetsPerPiece) &&
               (piece.numbers.empty() || to_match - piece.numbers.front() < kMatchSpan)) {
          piece.numbers.push_back(to_match);
          to_match = alignment.NextToMatch(to_match + 1);
        }
        const int64_t first = piece.numbers.front();
        const int64_t last = piece.numbers.back();
        piece.side_a = &side_a;
        piece.side_b = &side_b;
        PlanDataSetRun(bank, side_b.pointer, side_b.index, first, last - first + 1, &piece.run);
        piece.offset = offset;
        const int64_t guess_first = std::max<int64_t>(first - offset, 1);
        const int64_t guess_last = std::min(last - offset, side_a.held);
        PlanDataSetRun(bank, side_a.pointer, side_a.index, guess_first,
                       std::max<int64_t>(guess_last - guess_first + 1, 0), &piece.guessed);
        // The contents' room, taken here for the reason PlanDataSetRun says.
        piece.contents.reserve(piece.run.blocks.capacity() + piece.run.index.capacity());
        return true;
      },
      [&](MatchPiece& piece) {
        for (const MatchPiece::Found& found : piece.found) {
          if (found.has) alignment.Prefetch(found.hash);
        }
        for (size_t i = 0; i < piece.numbers.size(); ++i) {
          const int64_t number = piece.numbers[i];
          const MatchPiece::Found& found = piece.found[i];
          std::span<const std::byte> content;
          if (found.again) {
            if (read_b.Read(number, &content_b)) content = content_b;
          } else if (found.has) {
            content = std::span(piece.contents).subspan(found.at, found.size);
          }
          std::optional<uint64_t> hash;
          if (!content.empty()) hash = found.again ? ContentHash(content) : found.hash;
          const int64_t matched = alignment.Match(number, hash, [&](int64_t candidate) {
            if (found.guess_known && candidate == number - piece.offset) return found.guess_same;
            return read_a.Read(candidate, &content_a) &&
                   std::equal(content_a.begin(), content_a.end(), content.begin(), content.end());
          });
          if (matched != 0) offset = number - matched;
        }
        return true;
      });
  alignment.Finish();

  // 3. What differs, in B's order.
  StoredDataSets sets_a(a, kind);
  StoredDataSets sets_b(b, kind);
  if (!alignment.Matched()) {
    // Too many runs to match: in place.
    for (int64_t n = 1; n <= std::min(side_a.held, side_b.held); ++n) {
      if (read_a.Read(n, &content_a) && read_b.Read(n, &content_b) && content_a == content_b) {
        continue;
      }
      CompareDataSetPair(sets_a, sets_b, n, n, comparison, report);
    }
    return;
  }
  Alignment::Event event;
  while (alignment.Next(&event)) {
    if (event.kind == Alignment::Event::kChanged) {
      CompareDataSetPair(sets_a, sets_b, event.a, event.b, comparison, report);
    } else {
      PlaceDifference(event, "data set", "data sets", report);
    }
  }
}

// ---------------------------------------------------------------------------
// ACT and the component directory, in place.

// Compares records first to last of two files, every field, each file as
// far as it holds them.
template <typename Fields, typename Value>
void CompareRecords(const RecordSource& a, const RecordSource& b, int64_t first, int64_t last,
                    const Fields& fields, Value value, const std::string& what,
                    int64_t number_offset, const Comparison& comparison, DiffReport& report) {
  InOrder(a);
  InOrder(b);
  last = std::min(last, std::max(a.whole_records(), b.whole_records()));
  for (int64_t record = first; record <= last; ++record) {
    const std::string item = what + " " + std::to_string(record - number_offset);
    const std::optional<std::vector<std::byte>> ra = a.Read(record);
    const std::optional<std::vector<std::byte>> rb = b.Read(record);
    if (!ra || !rb) {
      if (ra || rb) {
        report.Add({item, "record", ra ? "there" : "missing", rb ? "there" : "missing", {}}, item);
      }
      continue;
    }
    if (*ra == *rb) continue;
    FieldDifferences(*ra, *rb, fields, value, item, comparison, report);
  }
}

std::optional<int64_t> PointerCounter(const RecordSource& pointer, bool act, int64_t record) {
  if (!pointer.exists) return std::nullopt;
  const std::optional<std::vector<std::byte>> bytes = pointer.Read(record);
  if (!bytes) return std::nullopt;
  return DecodeInteger(*bytes, PointerRecordFields(act, record).first) - 1;
}

void CompareActBanks(BankFiles& a, BankFiles& b, const Comparison& comparison, DiffReport& report,
                     Damage& damage) {
  const RecordSource pointer_a = SourceOf(a, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource pointer_b = SourceOf(b, BankKind::kAct, FileRole::kPointerFile);
  const RecordSource index_a = SourceOf(a, BankKind::kAct, FileRole::kDataSetIndexFile);
  const RecordSource index_b = SourceOf(b, BankKind::kAct, FileRole::kDataSetIndexFile);
  const std::optional<int64_t> lines_a = PointerCounter(pointer_a, true, kNextNumberRecord);
  const std::optional<int64_t> lines_b = PointerCounter(pointer_b, true, kNextNumberRecord);
  const std::optional<int64_t> sets_a = PointerCounter(pointer_a, true, kNextPositionRecord);
  const std::optional<int64_t> sets_b = PointerCounter(pointer_b, true, kNextPositionRecord);
  // Counters beyond the files, as check reports them.
  auto note = [&](const std::string& bank, const RecordSource& pointer, const RecordSource& index,
                  const std::optional<int64_t>& lines, const std::optional<int64_t>& sets) {
    if (lines && index.exists && *lines > index.whole_records()) {
      damage.Note(bank, index, index.whole_records() + 1,
                  CountedBeyond(index, "nextLineRecord counts " +
                                           Plural(*lines, "stored line", "stored lines")));
    }
    const int64_t set_records = pointer.whole_records() - kNextPositionRecord;
    if (sets && *sets > set_records) {
      damage.Note(bank, pointer, pointer.whole_records() + 1,
                  SetBeyondPointerFile(*sets + 1, set_records + 1));
    }
  };
  note("A", pointer_a, index_a, lines_a, sets_a);
  note("B", pointer_b, index_b, lines_b, sets_b);
  const bool lines = CompareCounts(lines_a, lines_b, "lines", report);
  const bool sets = CompareCounts(sets_a, sets_b, "sets", report);
  if (!lines || !sets) return;
  const auto pointer_value = [](std::span<const std::byte> record, const RecordField& field) {
    return Json(DecodeInteger(record, field));
  };
  const PointerRecordLayout range = PointerRecordFields(true, kNextPositionRecord + 1);
  const std::array<RecordField, 2> range_fields = {range.first, range.second};
  CompareRecords(pointer_a, pointer_b, kNextPositionRecord + 1,
                 kNextPositionRecord + std::min(*sets_a, *sets_b), range_fields, pointer_value,
                 "set", kNextPositionRecord, comparison, report);
  CompareRecords(index_a, index_b, 1, std::min(*lines_a, *lines_b), kActIndexRecord, ValueOf,
                 "line", 0, comparison, report);
  const RecordSource keys_a = SourceOf(a, BankKind::kAct, FileRole::kPackedDataFile);
  const RecordSource keys_b = SourceOf(b, BankKind::kAct, FileRole::kPackedDataFile);
  const std::array<RecordField, 1> key_fields = {kActLineRecordField};
  CompareRecords(keys_a, keys_b, 1, std::max(keys_a.whole_records(), keys_b.whole_records()),
                 key_fields, pointer_value, "line key", 0, comparison, report);
}

void CompareComponents(BankFiles& a, BankFiles& b, const Comparison& comparison, DiffReport& report,
                       Damage& damage) {
  const RecordSource stoff_a = SourceOf(a, BankKind::kComponentDirectory, FileRole::kStoffDat);
  const RecordSource stoff_b = SourceOf(b, BankKind::kComponentDirectory, FileRole::kStoffDat);
  auto last = [&](const RecordSource& stoff, const std::string& bank) -> std::optional<int64_t> {
    if (!stoff.exists) return std::nullopt;
    const std::optional<std::vector<std::byte>> header = stoff.Read(1);
    if (!header) return std::nullopt;
    const int64_t last_record = DecodeInteger(*header, kStoffLastRecordField);
    if (last_record > stoff.whole_records()) {
      damage.Note(bank, stoff, 1, LastRecordBeyondFile(last_record, stoff.whole_records()));
    }
    return last_record - 1;
  };
  const std::optional<int64_t> last_a = last(stoff_a, "A");
  const std::optional<int64_t> last_b = last(stoff_b, "B");
  if (!CompareCounts(last_a, last_b, "lastComponentNumber", report)) return;
  CompareRecords(stoff_a, stoff_b, 2, std::min(*last_a, *last_b) + 1, kStoffComponentRecord,
                 ValueOf, "component", 1, comparison, report);
}

// `count` as the kind's line shows it, with what the files hold of it
// where they hold less: "5000000 data sets (80 held)".
std::string HeldText(std::optional<int64_t> count, int64_t held, const std::string& one,
                     const std::string& many, const std::string& none = "not built") {
  if (!count) return none;
  std::string text = Plural(*count, one, many);
  if (held < *count) text += " (" + std::to_string(std::max<int64_t>(held, 0)) + " held)";
  return text;
}

// What a bank holds of a kind, as the kind's line shows it: "3 data sets,
// 5 reference entries", "not built".
std::string Holds(BankFiles& files, BankKind kind) {
  std::string holds;
  switch (kind) {
    case BankKind::kComponentDirectory: {
      const RecordSource stoff = SourceOf(files, kind, FileRole::kStoffDat);
      const std::optional<std::vector<std::byte>> header =
          stoff.exists ? stoff.Read(1) : std::nullopt;
      if (!header) {
        holds = "not built";
        break;
      }
      const int64_t last = DecodeInteger(*header, kStoffLastRecordField) - 1;
      holds = "last component number " + std::to_string(last);
      if (last + 1 > stoff.whole_records()) {
        holds += " (" + std::to_string(stoff.whole_records() - 1) + " held)";
      }
      break;
    }
    case BankKind::kJournal: {
      const RecordSource journal = SourceOf(files, kind, FileRole::kJournalDat);
      const std::optional<int64_t> count = journal.exists ? EntryCount(journal) : std::nullopt;
      holds = HeldText(count, journal.whole_records() - kEntryCountRecord, "journal entry",
                       "journal entries");
      break;
    }
    case BankKind::kAct: {
      const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
      const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
      const std::optional<int64_t> lines = PointerCounter(pointer, true, kNextNumberRecord);
      const std::optional<int64_t> sets = PointerCounter(pointer, true, kNextPositionRecord);
      holds = lines
                  ? HeldText(lines, index.whole_records(), "line", "lines") + " in " +
                        HeldText(sets, pointer.whole_records() - kNextPositionRecord, "set", "sets")
                  : "not built";
      break;
    }
    default: {
      const RecordSource pointer = SourceOf(files, kind, FileRole::kPointerFile);
      const RecordSource index = SourceOf(files, kind, FileRole::kDataSetIndexFile);
      holds =
          HeldText(PointerCounter(pointer, false, kNextNumberRecord),
                   std::min(pointer.whole_records() - kNextPositionRecord, index.whole_records()),
                   "data set", "data sets");
      break;
    }
  }
  if (IsMixtureBank(kind)) {
    const RecordSource reference = SourceOf(files, kind, FileRole::kReferenceFile);
    holds += ", " + HeldText(reference.exists ? EntryCount(reference) : std::nullopt,
                             reference.whole_records() - kEntryCountRecord, "reference entry",
                             "reference entries", "no reference file");
  }
  return holds;
}

}  // namespace

int Diff(BankFiles& a, BankFiles& b, const std::vector<BankKind>& kinds, bool all, double tolerance,
         const Output& output) {
  std::vector<BankKind> chosen = kinds;
  if (chosen.empty()) {
    for (int kind = 1; kind <= kKindCount; ++kind) chosen.push_back(static_cast<BankKind>(kind));
  }
  const Comparison comparison{tolerance};
  DiffReport report(output, all);
  Damage damage;
  for (BankKind kind : chosen) {
    report.BeginKind(KindName(kind), Holds(a, kind), Holds(b, kind));
    switch (kind) {
      case BankKind::kComponentDirectory:
        CompareComponents(a, b, comparison, report, damage);
        break;
      case BankKind::kJournal:
        CompareEntryFiles(SourceOf(a, kind, FileRole::kJournalDat),
                          SourceOf(b, kind, FileRole::kJournalDat), kJournalFileLayout, "journal",
                          comparison, report, damage);
        break;
      case BankKind::kAct:
        CompareActBanks(a, b, comparison, report, damage);
        break;
      default:
        CompareDataSets(a, b, kind, comparison, report, damage);
        break;
    }
    if (IsMixtureBank(kind)) {
      CompareEntryFiles(SourceOf(a, kind, FileRole::kReferenceFile),
                        SourceOf(b, kind, FileRole::kReferenceFile), kReferenceFileLayout,
                        "reference", comparison, report, damage);
    }
    report.EndKind();
  }
  const int64_t differing = report.Finish();
  damage.ThrowIfAny();
  return differing == 0 ? 0 : 1;
}

namespace {

struct DiffArguments {
  std::string with;
  std::vector<std::string> kinds;
  bool all = false;
  double tolerance = 0;
};

CommandRun AddDiff(CLI::App& command, CommonOptions& common) {
  auto arguments = std::make_shared<DiffArguments>();
  command.add_option("--names", common.names, "bank A's name file (default: MORVEX.NAM here)");
  command.add_option("--with", arguments->with, "bank B's name file")->required();
  command.add_option("kinds", arguments->kinds, "COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE, CPE");
  command.add_flag("--all", arguments->all,
                   "every difference, not only the first few of each kind");
  command
      .add_option("--tolerance", arguments->tolerance,
                  "REL: reals within this relative difference of each other count as the same")
      ->check(CLI::NonNegativeNumber);
  AddJsonFlag(command, common);
  return [arguments](const Invocation& run) {
    BankFiles files = run.Bank();
    BankFiles with = run.Bank(arguments->with);
    return Diff(files, with, KindsOf(arguments->kinds), arguments->all, arguments->tolerance,
                run.output());
  };
}

}  // namespace

const CommandRow kDiffCommand{
    "diff",
    "diff [--names A] --with B [KIND...]: compares two data banks kind by kind and data set\n"
    "by data set; exit 0 the same, 1 different",
    AddDiff};

}  // namespace morvex::inspect
