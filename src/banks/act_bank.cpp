#include "banks/act_bank.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "banks/pointer_file.h"
#include "common/coding.h"
#include "common/columns.h"
#include "common/comment_lines.h"
#include "common/failure.h"

namespace morvex {
namespace {

constexpr int64_t kMostLinesPerSet = 999;
constexpr int kNumberWidth = 5;  // the set and sequence numbers, I5 each
constexpr int kLineKeyWidth = 5;
constexpr size_t kCarriedColumns = 55;  // columns 11-65, copied through the sort
constexpr int kIndexPairWidth = 7;      // set number and k in ActWorkFile3

constexpr size_t kLineCopyCacheBytes = size_t{4} << 20;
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
  const int16_t value = reader.Integer16();
  if (value < 1) {
    FailInput(at, first, first + width - 1,
              std::string(what) + " MUST BE 1 OR MORE, NOT " + std::to_string(value));
  }
  return value;
}

// Reads a data line through the full layout into its index record. Every
// integer must fit 16 bits and the line key, a record number, must be 1 or
// more.
ActLine ReadActLine(std::string_view text, const TextPosition& at) {
  FieldReader reader(text, DataLineLayout(), at);
  ActLine line;
  for (const std::optional<ActLineField>& field : kActDataLineFields) {
    if (!field) {
      reader.Integer16();  // checked, not stored
    } else if (*field == ActLineField::kLineKey) {
      EncodeInteger(line.record, ActIndexField(*field),
                    ReadPositive(reader, at, kLineKeyWidth,
                                 "THE LINE KEY (A RECORD NUMBER OF THE PackedDataFile)"));
    } else if (IsRealType(ActIndexField(*field).type)) {
      EncodeReal(line.record, ActIndexField(*field), reader.Real32());
    } else {
      EncodeInteger(line.record, ActIndexField(*field), reader.Integer16());
    }
  }
  return line;
}

// Reads count line `number` (1 for L, 2 for S) of `input`, a field of
// `width` columns; the count must lie in 1..32767.
int64_t ReadCount(TextInput& input, int width, int number) {
  const std::string what =
      number == 1 ? "L, THE NUMBER OF DATA LINES" : "S, THE LARGEST SET AND SEQUENCE NUMBER";
  std::string_view line;
  if (!input.ReadLine(&line)) {
    const TextPosition at = input.next_position();
    FailInput(at, 0, 0, "THE FILE ENDS BEFORE ITS COUNT LINE OF " + what);
  }
  const Layout layout = Layout::Parse("I" + std::to_string(width));
  FieldReader reader(line, layout, input.position());
  return ReadPositive(reader, input.position(), width, what + ",");
}

}  // namespace

ActExportReader::ActExportReader(TextInput& input)
    : input_(input),
      numbers_layout_(Layout::Parse(kNumbersLayout)),
      lines_(ReadCount(input, kActExportCountWidth, 1)),
      largest_(ReadCount(input, kActExportCountWidth, 2)),
      stored_in_set_(static_cast<size_t>(largest_) + 1, 0) {}

bool ActExportReader::Next(ActExportLine* line) {
  if (read_ >= lines_) return false;
  const int64_t k = ++read_;
  if (!input_.ReadLine(&line->text)) {
    read_ = lines_;
    const TextPosition at = input_.next_position();
    FailInput(at, 0, 0,
              "THE EXPORT ENDS AFTER " + std::to_string(k - 1) + " OF ITS " +
                  std::to_string(lines_) + " DATA LINES");
  }
  line->number = k;
  FieldReader numbers(line->text, numbers_layout_, input_.position());
  line->set_number = numbers.Integer16();
  line->sequence_number = numbers.Integer16();
  line->stored = IsStored(line->set_number, line->sequence_number, largest_);
  if (line->stored) {
    ReadActLine(line->text, input_.position());
    if (++stored_in_set_[static_cast<size_t>(line->set_number)] > kMostLinesPerSet) {
      FailInput(input_.position(), 1, kNumberWidth,
                "SET " + std::to_string(line->set_number) + " HAS MORE THAN " +
                    std::to_string(kMostLinesPerSet) + " LINES TO STORE; A SET HOLDS AT MOST " +
                    std::to_string(kMostLinesPerSet));
    }
    ++stored_;
  }
  return true;
}

void ActExportReader::CheckSomeStored() const {
  if (stored_ > 0) return;
  FailInput({input_.role(), input_.path(), 0}, 0, 0,
            "NONE OF ITS " + std::to_string(lines_) +
                " DATA LINES HAS A SET NUMBER AND A SEQUENCE NUMBER FROM 1 TO " +
                std::to_string(largest_) + " (S); THERE IS NO LINE TO STORE");
}

std::unique_ptr<TextInput> SortActInput(BankFileSet& files) {
  TextInput& input = files.Input(FileRole::kMixtureInputFile);
  RecordFile& line_copy = files.Records(FileRole::kActWorkFile1);
  ActExportReader reader(input);
  const int64_t lines = reader.lines();
  const int64_t largest = reader.largest();

  // Pass over the export: the two numbers of every line, kept in memory; the
  // line itself goes to its ActWorkFile1 record. A line that will be stored
  // is read through its full layout now, so that the export is known sound
  // before the bank is touched.
  std::vector<int16_t> set_of(static_cast<size_t>(lines));
  std::vector<int16_t> sequence_of(static_cast<size_t>(lines));
  std::string record;
  ActExportLine line;
  while (reader.Next(&line)) {
    const auto k = static_cast<size_t>(line.number);
    set_of[k - 1] = line.set_number;
    sequence_of[k - 1] = line.sequence_number;
    record.clear();
    AppendInteger(&record, line.set_number, kNumberWidth);
    AppendInteger(&record, line.sequence_number, kNumberWidth);
    AppendText(&record, line.text.size() > record.size() ? line.text.substr(record.size()) : "",
               kCarriedColumns);
    line_copy.WriteRecord(line.number, record);
  }
  reader.CheckSomeStored();
  input.Close();

  // The sort index: every line whose set number lies in 1..S, by set number
  // and line number.
  std::vector<uint16_t> order;  // k - 1
  order.reserve(static_cast<size_t>(lines));
  for (int64_t k = 1; k <= lines; ++k) {
    int16_t set_number = set_of[static_cast<size_t>(k - 1)];
    if (set_number >= 1 && set_number <= largest) order.push_back(static_cast<uint16_t>(k - 1));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint16_t a, uint16_t b) { return set_of[a] < set_of[b]; });
  const PlannedFile& index_file = files.Planned(FileRole::kActWorkFile3);
  TextOutput index(index_file.label, index_file.path,
                   files.TakeSequential(FileRole::kActWorkFile3));
  index.set_where(index_file.Where());
  for (uint16_t line : order) {
    record.clear();
    AppendInteger(&record, set_of[line], kIndexPairWidth);
    AppendInteger(&record, line + 1, kIndexPairWidth);
    index.WriteLine(record);
  }
  index.Close();

  // The sorted input: inside each set by sequence number, equal ones in
  // export order; lines with a sequence number outside 1..S are left out.
  std::erase_if(
      order, [&](uint16_t line) { return sequence_of[line] < 1 || sequence_of[line] > largest; });
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    if (set_of[a] != set_of[b]) return set_of[a] < set_of[b];
    return sequence_of[a] < sequence_of[b];
  });
  const PlannedFile& sorted_file = files.Planned(FileRole::kActWorkFile2);
  TextOutput sorted(sorted_file.label, sorted_file.path,
                    files.TakeSequential(FileRole::kActWorkFile2));
  sorted.set_where(sorted_file.Where());
  sorted.WriteLine(FormatInteger(lines, kNumberWidth));
  sorted.WriteLine(FormatInteger(largest, kNumberWidth));
  std::string copy(static_cast<size_t>(kActWorkRecordLength), ' ');
  // The lines are fetched by record number in sorted order; the line copy is
  // read through a bounded cache (it holds at most 32767 records of 65
  // characters) instead of one system call a line.
  line_copy.CacheReads(kLineCopyCacheBytes);
  for (uint16_t line : order) {
    // The record already holds the line as the sorted input wants it: its
    // two numbers in columns 1-10 and its columns 11-65.
    if (!line_copy.ReadRecord(line + 1, std::as_writable_bytes(std::span(copy)))) {
      FailRead(ExitStatus::kWriteFailed, line_copy.role(), line_copy.path(),
               "RECORD " + std::to_string(line + 1) + " IS MISSING");
    }
    sorted.WriteLine(copy);
  }
  line_copy.Close();
  auto reread = std::make_unique<TextInput>(sorted.role(), sorted.path(), sorted.Release());
  reread->set_where(sorted_file.Where());
  return reread;
}

void BuildActBank(BuildContext& context) {
  BankFileSet& files = context.files;
  files.RequireOpen({FileRole::kMixtureInputFile, FileRole::kActWorkFile1, FileRole::kActWorkFile2,
                     FileRole::kActWorkFile3, FileRole::kPointerFile, FileRole::kPackedDataFile,
                     FileRole::kDataSetIndexFile});
  RecordFile& pointer = files.Records(FileRole::kPointerFile);
  RecordFile& keys = files.Records(FileRole::kPackedDataFile);
  RecordFile& index = files.Records(FileRole::kDataSetIndexFile);

  std::unique_ptr<TextInput> sorted = SortActInput(files);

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

  SkipCommentLines(*sorted);
  const int64_t lines = ReadCount(*sorted, kNumberWidth, 1);
  const int64_t largest = ReadCount(*sorted, kNumberWidth, 2);
  pointer.WriteRecords(kFirstStartRecord,
                       std::vector<std::byte>(static_cast<size_t>(largest * kPointerRecordLength)));

  // The PackedDataFile is a table by line key, gathered here and written
  // once: record_of_key[K] is the record of the last line with key K.
  std::vector<int64_t> record_of_key(static_cast<size_t>(lines) + 1, 0);
  int64_t stored = 0;
  int64_t set_number = 0;  // of the set being stored
  int64_t first_of_set = 0;
  std::string_view text;
  while (sorted->ReadLine(&text)) {
    const ActLine line = ReadActLine(text, sorted->position());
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
  if (stored == 0) {
    FailInput({sorted->role(), sorted->path(), 0}, 0, 0, "THE SORTED INPUT HOLDS NO DATA LINE");
  }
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

  pointer.Sync();
  keys.Sync();
  index.Sync();
  console.Line("     FINAL STORED ACT DATA SETS = " + FormatInteger(stored, 7));
  sorted->Close();
  pointer.Close();
  keys.Close();
  index.Close();
}

}  // namespace morvex
