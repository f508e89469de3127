#include "directory/entry_file.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/columns.h"
#include "common/comment_lines.h"
#include "common/failure.h"
#include "common/line_blocks.h"

namespace morvex {
namespace {

constexpr int64_t kHeaderRecord = kEntryCountRecord;  // records 1-9 before it are blank
constexpr int64_t kMaxEntries = 99998;                // N+1 must fit five columns
constexpr int kNumberWidth = 4;                       // the entry line's number, not kept

// A block of consecutive entry lines that one worker makes into their
// records, in their place among the file's records.
class EntryBlock : public LineBlock {
 public:
  EntryBlock(const EntryLineReader& reader, TextPosition export_position, std::byte* entries,
             size_t record_length)
      : reader_(reader),
        export_(export_position),
        entries_(entries),
        record_length_(record_length) {}

  void Work(int /*worker*/) override {
    std::string record;
    TextPosition at = export_;
    std::byte* out = entries_ + static_cast<size_t>(first_index()) * record_length_;
    LineCursor lines = Lines();
    std::string_view line;
    for (int64_t i = 0; lines.Next(&line); ++i) {
      at.line = first_line() + i;
      record.clear();
      reader_.Append(line, at, &record);
      assert(record.size() == record_length_);
      std::memcpy(out + static_cast<size_t>(i) * record_length_, record.data(), record_length_);
    }
  }

 private:
  const EntryLineReader& reader_;
  TextPosition export_;  // the export's role and path
  std::byte* entries_;   // record 11, that of the first entry
  size_t record_length_;
};

// Records 1 to N+10 as they are to be written, one after the other.
struct EntryRecords {
  std::unique_ptr<std::byte[]> bytes;
  size_t size = 0;
};

// Reads the count line and the entry lines after it and returns the records
// they become. The lines are made into records on the worker threads, block
// by block; the first line that cannot be read is reported, as a reading
// line by line reports it, and the end of an export short of entry lines
// after every line before it.
EntryRecords FormatEntryRecords(ThreadPool& pool, const EntryFileLayout& layout, TextInput& input) {
  const EntryLineReader entry_line(layout);
  const auto record_length = static_cast<size_t>(layout.record_length());
  const int64_t count = ReadEntryCount(input);
  const int64_t count_line = input.line_number();

  EntryRecords records;
  records.size = static_cast<size_t>(kHeaderRecord + count) * record_length;
  records.bytes.reset(new std::byte[records.size]);
  std::string header(static_cast<size_t>(kHeaderRecord - 1) * record_length, ' ');
  AppendInteger(&header, count + 1, kCountLineWidth);
  header.append(record_length - kCountLineWidth, ' ');
  std::memcpy(records.bytes.get(), header.data(), header.size());

  std::byte* entries = records.bytes.get() + header.size();
  const TextPosition at{input.role(), input.path(), 0};
  const int64_t read = RunLineBlocks(
      pool, input, {.most_lines = count},
      [&] { return std::make_unique<EntryBlock>(entry_line, at, entries, record_length); },
      [](LineBlock&) { return true; });
  if (read < count) {
    FailInput({input.role(), input.path(), count_line + read + 1}, 0, 0,
              "THE EXPORT ENDS AFTER " + std::to_string(read) + " OF ITS " + std::to_string(count) +
                  (count == 1 ? " ENTRY LINE" : " ENTRY LINES"));
  }
  return records;
}

}  // namespace

std::string EntryLineLayout(const EntryFileLayout& layout) {
  return "I" + std::to_string(kNumberWidth) + ",I" + std::to_string(layout.code_width) + ",A" +
         std::to_string(layout.text_width);
}

int64_t ReadEntryCount(TextInput& input) {
  const int64_t count = ReadCountLine(input);
  if (count < 0) {
    FailInput(input.position(), 1, kCountLineWidth,
              "THE ENTRY COUNT " + std::to_string(count) + " IS NEGATIVE; A COUNT FROM 0 TO " +
                  std::to_string(kMaxEntries) + " WAS EXPECTED");
  }
  if (count > kMaxEntries) {
    FailInput(input.position(), 1, kCountLineWidth,
              "THE ENTRY COUNT " + std::to_string(count) +
                  " IS TOO LARGE FOR RECORD 10 OF THE FILE; A COUNT FROM 0 TO " +
                  std::to_string(kMaxEntries) + " WAS EXPECTED");
  }
  return count;
}

EntryLineReader::EntryLineReader(const EntryFileLayout& layout)
    : layout_(layout), entry_line_(Layout::Parse(EntryLineLayout(layout))) {}

void EntryLineReader::Append(std::string_view line, const TextPosition& at,
                             std::string* records) const {
  FieldReader reader(line, entry_line_, at);
  reader.Integer().OrThrow();  // the entry's number has no say in where it goes
  AppendInteger(records, reader.Integer().OrThrow(), layout_.code_width);
  reader.AppendText(records);
}

int64_t ReadCountLine(TextInput& input) {
  const Layout count_line = Layout::Parse("I" + std::to_string(kCountLineWidth));
  std::string_view line;
  if (!input.ReadLine(&line)) {
    const TextPosition at = input.next_position();
    FailInput(at, 0, 0, "THE EXPORT ENDS BEFORE ITS COUNT LINE");
  }
  FieldReader reader(line, count_line, input.position());
  return reader.Integer().OrThrow();
}

void RebuildEntryFile(ThreadPool& pool, const EntryFileLayout& layout, TextInput& input,
                      RecordFile& file) {
  assert(file.record_length() == layout.record_length());
  SkipCommentLines(input);
  // Nothing is written before the whole export has been read: an export that
  // fails at its last entry line leaves the previous file as it was, not a
  // header record counting entries that were never written.
  const EntryRecords records = FormatEntryRecords(pool, layout, input);
  file.WriteRecords(1, std::span<const std::byte>(records.bytes.get(), records.size));
}

}  // namespace morvex
