// The layout of the ACT bank: its export, its records and their fields, its
// limits, and the reading of an export's lines. The builder (act_bank.h)
// writes through these, and morvex-inspect reads the bank and checks an
// export through the same ones without the builder.
//
// The ACT bank holds activity-coefficient data lines, stored one record per
// line and grouped into sets by their set number.
//
// ACT MixtureInputFile (no comment lines):
//   line 1  L, the number of data lines (columns 1-6)
//   line 2  S, the largest set number and sequence number stored (columns 1-6)
//   then L data lines; lines after them are never read:
//     COLUMNS EDIT   FIELD            HELD AS
//      1-5    I5     set number       16-bit integer
//      6-10   I5     sequence number  16-bit integer
//     11-15   I5     C3               16-bit integer
//     16-25   F10.3  R1               32-bit real
//     26-35   F10.3  R2               32-bit real
//     36-40   I5     C4               16-bit integer
//     41-45   I5     line key         16-bit integer, 1 or more
//     46-51   I6     C6               16-bit integer, checked, not stored
//     52-55   I4     C7               16-bit integer, checked, not stored
//     56-60   I5     C8               16-bit integer
//     61-65          carried through the sort, never read
// A line is stored when its set number and its sequence number both lie in
// 1..S; any other line is left out, read no further than its two numbers.
// L and S lie in 1..32767 and a set stores at most 999 lines.
//
// The bank, 16-byte PointerFile and PackedDataFile records, 80-byte
// DataSetIndexFile records:
//   PointerFile 1-8     zero
//               9       lines stored + 1
//               10      the largest set number stored + 1
//               10+s    first and last DataSetIndexFile record of set s
//                       (two 8-byte integers; zero when the set has no line)
//   PackedDataFile K    the DataSetIndexFile record of the line with line key
//                       K (the last such line); zero for K <= L without one
//   DataSetIndexFile r  the r-th sorted line:
//     OFFSET SIZE TYPE  FIELD
//        0     2  i16   set number
//        2     2  i16   sequence number
//        4     2  i16   C3
//        6     4  f32   R1
//       10     4  f32   R2
//       14     2  i16   C4
//       16     2  i16   line key
//       18     2  i16   C8
//       20    60        zero
// Records beyond those a build rewrites (PointerFile beyond S+10,
// PackedDataFile beyond L but for the keys stored, DataSetIndexFile beyond
// the lines stored) keep what an earlier, larger build left in them.
//
#ifndef MORVEX_BANKS_ACT_LAYOUT_H_
#define MORVEX_BANKS_ACT_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/columns.h"
#include "common/file_formats.h"
#include "common/record_layout.h"
#include "common/text_file.h"

namespace morvex {

// The fields of a DataSetIndexFile record (a stored data line), in order.
enum class ActLineField : int { kSetNumber, kSequenceNumber, kC3, kR1, kR2, kC4, kLineKey, kC8 };
inline constexpr std::array<RecordField, 8> kActIndexRecord = {{
    {"setNumber", 0, BinaryType::kI16},
    {"sequenceNumber", 2, BinaryType::kI16},
    {"C3", 4, BinaryType::kI16},
    {"R1", 6, BinaryType::kF32},
    {"R2", 10, BinaryType::kF32},
    {"C4", 14, BinaryType::kI16},
    {"lineKey", 16, BinaryType::kI16},
    {"C8", 18, BinaryType::kI16},
}};
constexpr const RecordField& ActIndexField(ActLineField field) {
  return kActIndexRecord[static_cast<size_t>(field)];
}

// The columns of a data line, and the DataSetIndexFile field that keeps each
// of its values in column order: C6 and C7 (none) are checked and not stored.
inline constexpr std::string_view kActDataLineLayout = "I5,I5,I5,F10.3,F10.3,I5,I5,I6,I4,I5";
inline constexpr std::array<std::optional<ActLineField>, 10> kActDataLineFields = {{
    ActLineField::kSetNumber,
    ActLineField::kSequenceNumber,
    ActLineField::kC3,
    ActLineField::kR1,
    ActLineField::kR2,
    ActLineField::kC4,
    ActLineField::kLineKey,
    std::nullopt,  // C6
    std::nullopt,  // C7
    ActLineField::kC8,
}};
// L and S on the export's first two lines.
inline constexpr int kActExportCountWidth = 6;
// The one field of a PackedDataFile record: the line key's DataSetIndexFile
// record (bytes 8-15 zero).
inline constexpr RecordField kActLineRecordField{"lineRecord", 0, BinaryType::kI64};

// A data line of the export as the first reading of the build takes it.
struct ActExportLine {
  int64_t number = 0;     // k, from 1
  std::string_view text;  // valid until the next line is read
  int16_t set_number = 0;
  int16_t sequence_number = 0;
  bool stored = false;  // both numbers lie in 1..S
};

// Reads the ACT export as the build does before it touches a file: L and S
// on its first two lines, then its L data lines, each line that will be
// stored through its full layout. What cannot be read ends the program with
// an input error report: a count outside 1..32767, an end before the L-th
// line, a field of a line to store that is no number or does not fit 16
// bits, a line key below 1, a set with more than 999 lines to store. Its
// reading of a line is the build's own (act_bank.cpp).
class ActExportReader {
 public:
  // What the lines read hold that is probably wrong is noted in *findings
  // (null: not looked for), the count lines' included.
  explicit ActExportReader(TextInput& input, FindingList* findings = nullptr);

  int64_t lines() const { return lines_; }      // L
  int64_t largest() const { return largest_; }  // S

  // Reads the next data line into *line; false after the L-th. After a
  // line that failed, the next call reads the line after it.
  bool Next(ActExportLine* line);
  // Ends the program with an input error report when no line read is one to
  // store.
  void CheckSomeStored() const;

 private:
  TextInput& input_;
  FindingList* findings_;
  int64_t lines_;
  int64_t largest_;
  int64_t read_ = 0;
  int64_t stored_ = 0;
  std::vector<int16_t> stored_in_set_;
};

}  // namespace morvex

#endif  // MORVEX_BANKS_ACT_LAYOUT_H_
