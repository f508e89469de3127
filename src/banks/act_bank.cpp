#include "banks/act_bank.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/act_layout.h"
#include "banks/pointer_file.h"
#include "common/coding.h"
#include "common/columns.h"
#include "common/failure.h"
#include "common/line_blocks.h"
#include "common/prefetch.h"

namespace morvex {
namespace {

constexpr int64_t kMostLinesPerSet = 999;
constexpr int kNumberWidth = 5;  // the set and sequence numbers, I5 each
constexpr int kLineKeyWidth = 5;
constexpr size_t kCarriedColumns = 55;  // columns 11-65, copied through the sort
constexpr int kIndexPairWidth = 7;      // set number and k in ActWorkFile3

constexpr std::string_view kNumbersLayout = "2I5";

// One stored data line: its DataSetIndexFile record.
struct ActLine {
  std::array<std::byte, kActIndexRecordLength> record{};

  int64_t Value(ActLineField field) const { return DecodeInteger(record, ActIndexField(field)); }
};

const Layout& DataLineLayout() {
  static const Layout kLayout = Layout::Parse(kActDataLineLayout);
  return kLayout;
}

bool IsStored(int64_t set_number, int64_t sequence_number, int64_t largest) {
  return set_number >= 1 && set_number <= largest && sequence_number >= 1 &&
         sequence_number <= largest;
}

// The next I field of `reader`, `width` columns wide, as a 16-bit integer
// that must be 1 or more (an all-blank field reads as 0).
int16_t ReadPositive(FieldReader& reader, const TextPosition& at, int width,
                     std::string_view what) {
  const int first = reader.next_first_column();
  const int16_t value = reader.Integer16().OrThrow();
  if (value < 1) {
    FailInput(at, first, first + width - 1,
              std::string(what) + " MUST BE 1 OR MORE, NOT " + std::to_string(value));
  }
  return value;
}

// Reads a data line through the full layout into its index record. Every
// integer must fit 16 bits and the line key, a record number, must be 1 or
// more. What its fields hold that is probably wrong is noted in *findings
// (null: not looked for); `unended`: the line is the export's last and has
// no line end.
ActLine ReadActLine(std::string_view text, const TextPosition& at, FindingList* findings,
                    bool unended) {
  FieldReader reader(text, DataLineLayout(), at, findings);
  ActLine line;
  for (const std::optional<ActLineField>& field : kActDataLineFields) {
    if (!field) {
      reader.Integer16().OrThrow();  // checked, not stored
    } else if (*field == ActLineField::kLineKey) {
      EncodeInteger(line.record, ActIndexField(*field),
                    ReadPositive(reader, at, kLineKeyWidth,
                                 "THE LINE KEY (A RECORD NUMBER OF THE PackedDataFile)"));
    } else if (IsRealType(ActIndexField(*field).type)) {
      EncodeReal(line.record, ActIndexField(*field), reader.Real32().OrThrow());
    } else {
      EncodeInteger(line.record, ActIndexField(*field), reader.Integer16().OrThrow());
    }
  }
  if (unended) reader.NoteIfCutShort();
  return line;
}

// Reads the two numbers of the data line `text` at `at` into *line, and
// whether the line is one to store (both numbers in 1..`largest`). Only
// those two are read of a line not to store: what they hold that is
// probably wrong is noted then (a line to store is noted whole by
// ReadActLine).
void ReadActNumbers(std::string_view text, const TextPosition& at, int64_t largest,
                    ActExportLine* line, FindingList* findings = nullptr, bool unended = false) {
  static const Layout kNumbers = Layout::Parse(kNumbersLayout);
  FieldReader numbers(text, kNumbers, at);
  line->set_number = numbers.Integer16().OrThrow();
  line->sequence_number = numbers.Integer16().OrThrow();
  line->stored = IsStored(line->set_number, line->sequence_number, largest);
  if (line->stored || findings == nullptr) return;
  FieldReader noted(text, kNumbers, at, findings);
  noted.Integer16().OrThrow();
  noted.Integer16().OrThrow();
  if (unended) noted.NoteIfCutShort();
}

// The reports of an export that cannot be built, made by the build and by
// the reading of the export alike.
[[noreturn]] void FailEndsEarly(const TextPosition& at, int64_t read, int64_t lines) {
  FailInput(at, 0, 0,
            "THE EXPORT ENDS AFTER " + std::to_string(read) + " OF ITS " + std::to_string(lines) +
                " DATA LINES");
}
[[noreturn]] void FailSetTooLarge(const TextPosition& at, int64_t set_number) {
  FailInput(at, 1, kNumberWidth,
            "SET " + std::to_string(set_number) + " HAS MORE THAN " +
                std::to_string(kMostLinesPerSet) + " LINES TO STORE; A SET HOLDS AT MOST " +
                std::to_string(kMostLinesPerSet));
}
[[noreturn]] void FailNothingToStore(const TextPosition& at, int64_t lines, int64_t largest) {
  FailInput(at, 0, 0,
            "NONE OF ITS " + std::to_string(lines) +
                " DATA LINES HAS A SET NUMBER AND A SEQUENCE NUMBER FROM 1 TO " +
                std::to_string(largest) + " (S); THERE IS NO LINE TO STORE");
}

// Reads count line `number` (1 for L, 2 for S) of `input`, a field of
// `width` columns; the count must lie in 1..32767.
int64_t ReadCount(TextInput& input, int width, int number, FindingList* findings = nullptr) {
  const std::string what =
      number == 1 ? "L, THE NUMBER OF DATA LINES" : "S, THE LARGEST SET AND SEQUENCE NUMBER";
  std::string_view line;
  if (!input.ReadLine(&line)) {
    const TextPosition at = input.next_position();
    FailInput(at, 0, 0, "THE FILE ENDS BEFORE ITS COUNT LINE OF " + what);
  }
  const Layout layout = Layout::Parse("I" + std::to_string(width));
  FieldReader reader(line, layout, input.position(), findings);
  const int64_t count = ReadPositive(reader, input.position(), width, what + ",");
  if (!input.line_ended()) reader.NoteIfCutShort();
  return count;
}

}  // namespace

ActExportReader::ActExportReader(TextInput& input, FindingList* findings)
    : input_(input),
      findings_(findings),
      lines_(ReadCount(input, kActExportCountWidth, 1, findings)),
      largest_(ReadCount(input, kActExportCountWidth, 2, findings)),
      stored_in_set_(static_cast<size_t>(largest_) + 1, 0) {}

bool ActExportReader::Next(ActExportLine* line) {
  if (read_ >= lines_) return false;
  const int64_t k = ++read_;
  if (!input_.ReadLine(&line->text)) {
    read_ = lines_;
    FailEndsEarly(input_.next_position(), k - 1, lines_);
  }
  line->number = k;
  const bool unended = !input_.line_ended();
  ReadActNumbers(line->text, input_.position(), largest_, line, findings_, unended);
  if (line->stored) {
    ReadActLine(line->text, input_.position(), findings_, unended);
    if (++stored_in_set_[static_cast<size_t>(line->set_number)] > kMostLinesPerSet) {
      FailSetTooLarge(input_.position(), line->set_number);
    }
    ++stored_;
  }
  return true;
}

void ActExportReader::CheckSomeStored() const {
  if (stored_ > 0) return;
  FailNothingToStore({input_.role(), input_.path(), 0}, lines_, largest_);
}

namespace {

// Orders `lines` (line numbers k - 1) by key(line), a key from 1 to
// `largest`, keeping lines of equal keys in the order they come: a counting
// sort, as every key is bounded by S.
template <typename Key>
std::vector<uint16_t> SortedByKey(const std::vector<uint16_t>& lines, int64_t largest, Key key) {
  std::vector<uint32_t> first(static_cast<size_t>(largest) + 2, 0);  // of each key in the result
  for (uint16_t line : lines) ++first[static_cast<size_t>(key(line)) + 1];
  for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
  std::vector<uint16_t> sorted(lines.size());
  for (uint16_t line : lines) sorted[first[static_cast<size_t>(key(line))]++] = line;
  return sorted;
}

// What the pass over the export keeps of each data line k, by k - 1.
struct ActPass {
  std::vector<int16_t> set_of;
  std::vector<int16_t> sequence_of;
  std::vector<uint8_t> stored;
  std::vector<ActLine> record_of;  // the index records of the lines to store
  std::string copies;              // the ActWorkFile1 records, one after the other
};

// Data lines of the export read on a worker: their two numbers, their
// ActWorkFile1 record and, for a line to store, its index record, each in
// its place in the pass. A line that cannot be read ends the block there;
// the build's thread reports it once it has taken the lines before it.
class ActLines : public LineBlock {
 public:
  ActLines(ActPass& pass, int64_t largest, TextPosition export_position)
      : pass_(pass), largest_(largest), export_(export_position) {}

  void Work(int /*worker*/) override {
    good_lines = 0;
    failure = nullptr;
    findings.clear();
    TextPosition at = export_;
    LineCursor cursor = Lines();
    std::string_view text;
    std::string record;
    try {
      for (; cursor.Next(&text); ++good_lines) {
        const auto k = static_cast<size_t>(first_index() + good_lines);
        at.line = first_line() + good_lines;
        ActExportLine line;
        ReadActNumbers(text, at, largest_, &line, &findings, !cursor.ended());
        pass_.set_of[k] = line.set_number;
        pass_.sequence_of[k] = line.sequence_number;
        pass_.stored[k] = line.stored ? 1 : 0;
        if (line.stored) pass_.record_of[k] = ReadActLine(text, at, &findings, !cursor.ended());
        record.clear();
        AppendInteger(&record, line.set_number, kNumberWidth);
        AppendInteger(&record, line.sequence_number, kNumberWidth);
        AppendText(&record, text.size() > record.size() ? text.substr(record.size()) : "",
                   kCarriedColumns);
        std::memcpy(pass_.copies.data() + k * record.size(), record.data(), record.size());
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }

  int64_t good_lines = 0;  // the lines read before the one that failed, or all
  std::exception_ptr failure;
  FindingList findings;  // of the lines read

 private:
  ActPass& pass_;
  int64_t largest_;
  TextPosition export_;
};

// The sorted input as the bank is built from it: the index record of every
// line to store, in the order the sorted input (ActWorkFile2) holds them.
struct SortedActLines {
  int64_t lines = 0;    // L
  int64_t largest = 0;  // S
  std::vector<ActLine> record_of;
  std::vector<uint16_t> order;  // k - 1 of each line of the sorted input
};

// What the pass over the export found: every line's two numbers, its
// ActWorkFile1 record and, for a line to store, its index record, and what
// ended the pass early. The pass reads the export only; the build writes
// the line copies afterwards, so that the pass may run while the reference
// file is built.
struct ActPassResult {
  int64_t lines = 0;    // L
  int64_t largest = 0;  // S
  ActPass pass;
  // The lines whose ActWorkFile1 records a build on its own writes before
  // the pass ends: all of them, or those before the line that failed.
  int64_t copied = 0;
  std::exception_ptr failure;  // an input error of the export, or a failed read
  // What the lines read hold that is probably wrong, in export order, up to
  // the line that failed.
  FindingList findings;
};

// The pass over the export, on the worker threads: the two numbers of every
// line, kept in memory, and the line itself as its ActWorkFile1 record. A
// line that will be stored is read through its full layout now, so that the
// export is known sound before the bank is touched. The lines each set
// stores are counted in export order, up to the first line that cannot be
// read. Throws nothing: a failure is kept in the result.
ActPassResult PassOverActExport(ThreadPool& pool, BankFileSet& files) {
  ActPassResult result;
  ActPass& pass = result.pass;
  try {
    TextInput& input = files.Input(FileRole::kMixtureInputFile);
    result.lines = ReadCount(input, kActExportCountWidth, 1, &result.findings);
    result.largest = ReadCount(input, kActExportCountWidth, 2, &result.findings);
    const int64_t lines = result.lines;
    const int64_t largest = result.largest;
    const auto record_length = static_cast<size_t>(kActWorkRecordLength);
    pass.set_of.resize(static_cast<size_t>(lines));
    pass.sequence_of.resize(static_cast<size_t>(lines));
    pass.stored.resize(static_cast<size_t>(lines));
    pass.record_of.resize(static_cast<size_t>(lines));
    pass.copies.resize(static_cast<size_t>(lines) * record_length);
    std::vector<int16_t> stored_in_set(static_cast<size_t>(largest) + 1, 0);
    int64_t stored = 0;
    const TextPosition at{input.role(), input.path(), 0};
    const int64_t count_line = input.line_number();
    const int64_t read = RunLineBlocks(
        pool, input, {.most_lines = lines},
        [&] { return std::make_unique<ActLines>(pass, largest, at); },
        [&](LineBlock& block) {
          auto& act_lines = static_cast<ActLines&>(block);
          const auto first = static_cast<size_t>(block.first_index());
          for (int64_t i = 0; i < act_lines.good_lines; ++i) {
            const size_t k = first + static_cast<size_t>(i);
            if (pass.stored[k] != 0) {
              const int16_t set_number = pass.set_of[k];
              if (++stored_in_set[static_cast<size_t>(set_number)] > kMostLinesPerSet) {
                FailSetTooLarge({at.role, at.path, block.first_line() + i}, set_number);
              }
              ++stored;
            }
            result.copied = static_cast<int64_t>(k) + 1;
          }
          std::move(act_lines.findings.begin(), act_lines.findings.end(),
                    std::back_inserter(result.findings));
          if (act_lines.failure) std::rethrow_exception(act_lines.failure);
          return true;
        });
    if (read < lines) FailEndsEarly({at.role, at.path, count_line + read + 1}, read, lines);
    if (stored == 0) FailNothingToStore({at.role, at.path, 0}, lines, largest);
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

// The pass over the export started before the reference file is built, as
// a job of the run's pool (whose other workers convert its lines); the
// build takes its result up.
class ActPassStart : public StartedBuild, private PoolJob {
 public:
  ActPassStart(ThreadPool& pool, BankFileSet& files) : pool_(pool), files_(files) {
    pool_.Submit(*this);
  }
  ~ActPassStart() override { pool_.Wait(*this); }
  ActPassResult Take() {
    pool_.Wait(*this);
    return std::move(result_);
  }

 private:
  void Run(int /*worker*/) override { result_ = PassOverActExport(pool_, files_); }

  ThreadPool& pool_;
  BankFileSet& files_;
  ActPassResult result_;
};

// Writes the line copies of the pass and the two other work files; returns
// the sorted input. Closes the MixtureInputFile and the work files. An input
// error the pass met ends the run (status 2) once the line copies before it
// are written, as a build that writes them line by line leaves them.
SortedActLines SortActInput(BankFileSet& files, ActPassResult result) {
  const auto record_length = static_cast<size_t>(kActWorkRecordLength);
  RecordFile& line_copy = files.Records(FileRole::kActWorkFile1);
  if (result.copied > 0) {
    line_copy.WriteRecords(
        1, std::as_bytes(std::span(result.pass.copies.data(),
                                   static_cast<size_t>(result.copied) * record_length)));
  }
  if (result.failure) std::rethrow_exception(result.failure);
  TextInput& input = files.Input(FileRole::kMixtureInputFile);
  const int64_t lines = result.lines;
  const int64_t largest = result.largest;
  ActPass& pass = result.pass;

  input.Close();
  line_copy.Close();

  // The sort index: every line whose set number lies in 1..S, by set number
  // and line number.
  std::vector<uint16_t> in_sets;  // k - 1
  in_sets.reserve(static_cast<size_t>(lines));
  for (int64_t k = 1; k <= lines; ++k) {
    int16_t set_number = pass.set_of[static_cast<size_t>(k - 1)];
    if (set_number >= 1 && set_number <= largest) in_sets.push_back(static_cast<uint16_t>(k - 1));
  }
  const auto set_key = [&](uint16_t line) { return pass.set_of[line]; };
  const std::vector<uint16_t> order = SortedByKey(in_sets, largest, set_key);
  const PlannedFile& index_file = files.Planned(FileRole::kActWorkFile3);
  TextOutput index(index_file.label, index_file.path,
                   files.TakeSequential(FileRole::kActWorkFile3));
  index.set_where(index_file.Where());
  std::string record;
  for (uint16_t line : order) {
    record.clear();
    AppendInteger(&record, pass.set_of[line], kIndexPairWidth);
    AppendInteger(&record, line + 1, kIndexPairWidth);
    index.WriteLine(record);
  }
  index.Close();

  // The sorted input: inside each set by sequence number, equal ones in
  // export order; lines with a sequence number outside 1..S are left out.
  // Sorting the lines in export order by sequence number and then by set
  // number, each sort keeping the order it is given, orders them so.
  std::erase_if(in_sets, [&](uint16_t line) {
    return pass.sequence_of[line] < 1 || pass.sequence_of[line] > largest;
  });
  const auto sequence_key = [&](uint16_t line) { return pass.sequence_of[line]; };
  std::vector<uint16_t> sorted_order =
      SortedByKey(SortedByKey(in_sets, largest, sequence_key), largest, set_key);
  const PlannedFile& sorted_file = files.Planned(FileRole::kActWorkFile2);
  TextOutput sorted(sorted_file.label, sorted_file.path,
                    files.TakeSequential(FileRole::kActWorkFile2));
  sorted.set_where(sorted_file.Where());
  sorted.WriteLine(FormatInteger(lines, kNumberWidth));
  sorted.WriteLine(FormatInteger(largest, kNumberWidth));
  // The ActWorkFile1 record already holds the line as the sorted input wants
  // it: its two numbers in columns 1-10 and its columns 11-65.
  // The records were written by the workers and are visited out of their
  // order: each is asked for ahead of its turn.
  for (size_t i = 0; i < sorted_order.size(); ++i) {
    if (i + kPrefetchDistance < sorted_order.size()) {
      const size_t ahead = sorted_order[i + kPrefetchDistance] * record_length;
      PrefetchForRead(pass.copies.data() + ahead);
      PrefetchForRead(pass.copies.data() + ahead + record_length - 1);
    }
    const size_t line = sorted_order[i];
    sorted.WriteLine(std::string_view(pass.copies).substr(line * record_length, record_length));
  }
  sorted.Close();
  // The bank is built from what the sorted input holds: the index record of
  // each of its lines is that of the export line it copies, read above.
  return {lines, largest, std::move(pass.record_of), std::move(sorted_order)};
}

}  // namespace

void StartActBank(BuildContext& context) {
  context.started = std::make_unique<ActPassStart>(context.pool, context.files);
}

void BuildActBank(BuildContext& context) {
  BankFileSet& files = context.files;
  files.RequireOpen({FileRole::kMixtureInputFile, FileRole::kActWorkFile1, FileRole::kActWorkFile2,
                     FileRole::kActWorkFile3, FileRole::kPointerFile, FileRole::kPackedDataFile,
                     FileRole::kDataSetIndexFile});
  RecordFile& pointer = files.Records(FileRole::kPointerFile);
  RecordFile& keys = files.Records(FileRole::kPackedDataFile);
  RecordFile& index = files.Records(FileRole::kDataSetIndexFile);

  // The pass started before the reference file was built, or one run now.
  const std::unique_ptr<ActPassStart> started = TakeStarted<ActPassStart>(context);
  ActPassResult pass = started ? started->Take() : PassOverActExport(context.pool, files);
  // What the export holds that is probably wrong, before anything else of
  // the build is written or reported.
  const PlannedFile& input = files.Planned(FileRole::kMixtureInputFile);
  WarningLog warnings(context.console, input.label, input.path);
  warnings.Add(pass.findings);
  warnings.Finish();
  const SortedActLines sorted = SortActInput(files, std::move(pass));

  Console& console = context.console;
  console.Line("");
  console.Line(" CREATING THE ACT DATA BANK...");
  // From here on the bank is rewritten from empty.
  for (int64_t record = 1; record < kNextNumberRecord; ++record) {
    WritePointerRecord(pointer, record, 0);
  }
  WritePointerRecord(pointer, kNextNumberRecord, 1);
  WritePointerRecord(pointer, kNextPositionRecord, 1);
  console.Line("     INITIAL STORED ACT DATA SETS = " +
               FormatInteger(ReadPointerValue(pointer, kNextPositionRecord) - 1, 7));

  const int64_t lines = sorted.lines;
  const int64_t largest = sorted.largest;
  pointer.WriteRecords(kFirstStartRecord,
                       std::vector<std::byte>(static_cast<size_t>(largest * kPointerRecordLength)));

  // The PackedDataFile is a table by line key, gathered here and written
  // once: record_of_key[K] is the record of the last line with key K.
  std::vector<int64_t> record_of_key(static_cast<size_t>(lines) + 1, 0);
  int64_t stored = 0;
  int64_t set_number = 0;  // of the set being stored
  int64_t first_of_set = 0;
  for (size_t i = 0; i < sorted.order.size(); ++i) {
    if (i + kPrefetchDistance < sorted.order.size()) {
      const ActLine& ahead = sorted.record_of[sorted.order[i + kPrefetchDistance]];
      PrefetchForRead(ahead.record.data());
      PrefetchForRead(ahead.record.data() + ahead.record.size() - 1);
    }
    const ActLine& line = sorted.record_of[sorted.order[i]];
    ++stored;
    const int64_t line_set = line.Value(ActLineField::kSetNumber);
    if (line_set != set_number) {
      if (set_number != 0) {
        WritePointerRecord(pointer, kNextPositionRecord + set_number, first_of_set, stored - 1);
      }
      set_number = line_set;
      first_of_set = stored;
    }
    index.WriteRecord(stored, line.record);
    const auto key = static_cast<size_t>(line.Value(ActLineField::kLineKey));
    if (key >= record_of_key.size()) record_of_key.resize(key + 1, 0);
    record_of_key[key] = stored;
  }
  assert(stored > 0);  // the pass over the export ends the run when no line is one to store
  WritePointerRecord(pointer, kNextPositionRecord + set_number, first_of_set, stored);
  WritePointerRecord(pointer, kNextNumberRecord, stored + 1);
  WritePointerRecord(pointer, kNextPositionRecord, set_number + 1);

  // Records 1 to L in one piece, zero for the keys no line has; keys beyond
  // L only where a line has them.
  std::vector<std::byte> key_records(static_cast<size_t>(lines * kActKeyRecordLength));
  for (int64_t key = 1; key <= lines; ++key) {
    EncodeInteger(
        std::span(key_records).subspan(static_cast<size_t>((key - 1) * kActKeyRecordLength)),
        kActLineRecordField, record_of_key[static_cast<size_t>(key)]);
  }
  keys.WriteRecords(1, key_records);
  for (size_t key = static_cast<size_t>(lines) + 1; key < record_of_key.size(); ++key) {
    if (record_of_key[key] == 0) continue;
    std::array<std::byte, kActKeyRecordLength> key_record{};
    EncodeInteger(key_record, kActLineRecordField, record_of_key[key]);
    keys.WriteRecord(static_cast<int64_t>(key), key_record);
  }

  // The three files go to the disk side by side; each sync then waits for
  // what is left of its own.
  for (RecordFile* file : {&pointer, &keys, &index}) {
    file->Flush();
    file->StartWriting();
  }
  pointer.Sync();
  keys.Sync();
  index.Sync();
  console.Line("     FINAL STORED ACT DATA SETS = " + FormatInteger(stored, 7));
  pointer.Close();
  keys.Close();
  index.Close();
}

}  // namespace morvex
