// The reference file of a mixture bank, and what it shares with the
// literature journal file: a file of numbered entry records rebuilt from a
// text export at every run.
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
#ifndef MORVEX_DIRECTORY_REFERENCE_FILE_H_
#define MORVEX_DIRECTORY_REFERENCE_FILE_H_

#include <cstdint>

#include "common/record_file.h"
#include "common/text_file.h"
#include "config/build_context.h"

namespace morvex {

// The widths that tell one entry file from another.
struct EntryFileLayout {
  int code_width;  // columns of the code, in the record and on the entry line
  int text_width;  // characters of the text, in the record and on the entry line

  constexpr int64_t record_length() const { return code_width + text_width; }
};

// A mixture bank's ReferenceFile: 76-character records, a 3-column code and
// 73 characters of text (entry lines: code in columns 5-7, text in 8-80).
inline constexpr EntryFileLayout kReferenceFileLayout{3, 73};

// Reads the whole export from `input`'s current position (its top: the
// comment lines are skipped first) and checks it, then writes records 1 to
// N+10 of `file` (REQUIRES: file.record_length() ==
// layout.record_length()). An export that cannot be read ends the program
// with an input error report before anything is written, so the previous
// file stays as it was: an unreadable number, an end before the N-th entry
// line, and a count that is negative or whose N+1 does not fit its five
// columns (N above 99998). Neither file is closed.
void RebuildEntryFile(const EntryFileLayout& layout, TextInput& input, RecordFile& file);

// Rebuilds the current mixture bank's ReferenceFile from its
// ReferenceInputFile, with the console lines of the build, and closes both
// files, the ReferenceFile first. Either file not open ends the program with
// status 2 before anything is shown.
void BuildReferenceFile(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_DIRECTORY_REFERENCE_FILE_H_
