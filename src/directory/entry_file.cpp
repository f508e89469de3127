#include "directory/entry_file.h"

#include <cassert>
#include <span>
#include <string>
#include <string_view>

#include "common/columns.h"
#include "common/comment_lines.h"
#include "common/failure.h"

namespace morvex {
namespace {

constexpr int64_t kHeaderRecord = kEntryCountRecord;  // records 1-9 before it are blank
constexpr int64_t kMaxEntries = 99998;                // N+1 must fit five columns
constexpr int kNumberWidth = 4;                       // the entry line's number, not kept

// Reads the count line and the entry lines after it and returns records 1 to
// N+10 as they are to be written, one after the other.
std::string FormatEntryRecords(const EntryFileLayout& layout, TextInput& input) {
  const EntryLineReader entry_line(layout);
  const auto record_length = static_cast<size_t>(layout.record_length());
  const int64_t count = ReadEntryCount(input);

  std::string records;
  records.reserve(static_cast<size_t>(kHeaderRecord + count) * record_length);
  records.append(static_cast<size_t>(kHeaderRecord - 1) * record_length, ' ');
  AppendInteger(&records, count + 1, kCountLineWidth);
  records.append(record_length - kCountLineWidth, ' ');

  std::string_view line;
  for (int64_t k = 1; k <= count; ++k) {
    if (!input.ReadLine(&line)) {
      const TextPosition at = input.next_position();
      FailInput(at, 0, 0,
                "THE EXPORT ENDS AFTER " + std::to_string(k - 1) + " OF ITS " +
                    std::to_string(count) + (count == 1 ? " ENTRY LINE" : " ENTRY LINES"));
    }
    entry_line.Append(line, input.position(), &records);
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
  reader.Integer();  // the entry's number has no say in where it goes
  AppendInteger(records, reader.Integer(), layout_.code_width);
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
  return reader.Integer();
}

void RebuildEntryFile(const EntryFileLayout& layout, TextInput& input, RecordFile& file) {
  assert(file.record_length() == layout.record_length());
  SkipCommentLines(input);
  // Nothing is written before the whole export has been read: an export that
  // fails at its last entry line leaves the previous file as it was, not a
  // header record counting entries that were never written.
  const std::string records = FormatEntryRecords(layout, input);
  file.WriteRecords(1, std::as_bytes(std::span(records)));
}

}  // namespace morvex
