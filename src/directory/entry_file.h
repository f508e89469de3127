// What the reference files of the mixture banks and the literature journal
// file share: a file of numbered entry records rebuilt from a text export at
// every run.
//
// Such an entry file holds fixed-length text records without line ends:
//   records 1-9   blank
//   record 10     N+1 right-justified in columns 1-5, where N is the number
//                 of entries; a reader finds the end of the entries by it
//   record 10+k   entry k: its code right-justified in the first code_width
//                 columns, then text_width characters of its text
// Records after N+10 that an earlier, longer build left stay as they were.
//
// Its export: comment lines (SkipCommentLines), a count line with N in
// columns 1-5, then N entry lines, each an integer in columns 1-4 (read, not
// kept), the code in the next code_width columns and the text in the
// text_width columns after it. Lines after the N-th entry line are not read.
#ifndef MORVEX_DIRECTORY_ENTRY_FILE_H_
#define MORVEX_DIRECTORY_ENTRY_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/columns.h"
#include "common/file_formats.h"
#include "common/record_file.h"
#include "common/text_file.h"
#include "common/thread_pool.h"

namespace morvex {

// The widths that tell one entry file from another.
struct EntryFileLayout {
  int code_width;  // columns of the code, in the record and on the entry line
  int text_width;  // characters of the text, in the record and on the entry line

  constexpr int64_t record_length() const { return code_width + text_width; }
};

// The record that holds N+1; the entries follow it.
inline constexpr int64_t kEntryCountRecord = 10;

// The columns of an entry line of the export: the number (read, not kept),
// the code and the text.
std::string EntryLineLayout(const EntryFileLayout& layout);

// Reads the count line that follows the comment lines of a directory export
// (this file's and the pure component directory's) and returns N, the
// integer in its columns 1-5; the rest of the line is not read. An export
// that ends before it, or a count that is no integer, ends the program with
// an input error report. The count line stays the input's position, for
// reports on the count.
int64_t ReadCountLine(TextInput& input);

// Reads the count line of an entry export, the first line after its comment
// lines, and returns N; a count that is negative or whose N+1 does not fit
// the five columns of record 10 (N above 99998) ends the program with an
// input error report.
int64_t ReadEntryCount(TextInput& input);

// Reads the entry lines of an export of `layout`: the number (not kept), the
// code and the text.
class EntryLineReader {
 public:
  explicit EntryLineReader(const EntryFileLayout& layout);

  // Appends the record of the entry line `line` at `at` to *records; a code
  // that is no integer ends the program with an input error report.
  void Append(std::string_view line, const TextPosition& at, std::string* records) const;

 private:
  EntryFileLayout layout_;
  Layout entry_line_;
};

// Reads the whole export from `input`'s current position (its top: the
// comment lines are skipped first) and checks it, then writes records 1 to
// N+10 of `file` (REQUIRES: file.record_length() ==
// layout.record_length()). An export that cannot be read ends the program
// with an input error report before anything is written, so the previous
// file stays as it was: an unreadable number, an end before the N-th entry
// line, and a count that is negative or whose N+1 does not fit its five
// columns (N above 99998). Neither file is closed.
void RebuildEntryFile(ThreadPool& pool, const EntryFileLayout& layout, TextInput& input,
                      RecordFile& file);

}  // namespace morvex

#endif  // MORVEX_DIRECTORY_ENTRY_FILE_H_
