// The pure component directory: STOFF.DAT, one binary record per component,
// and its three companion lists STOFF.AS1 to STOFF.AS3, all rebuilt from the
// ComponentInputFile at every run.
//
// The export: comment lines (SkipCommentLines), a count line with N in
// columns 1-5, the number of the last component, then component blocks of
// three lines, up to and with the first block whose number NR is N or more;
// the component numbers end the blocks, not a count, and nothing after that
// block is read.
//   line 1  I4,A48,1X,F10.6,2F10.3,2I4,F8.2,F8.4,F6.1,2F8.4,2I4
//           NR T1 R1 R2 R3 J1 J2 D1 D2 D3 D4 D5 J3 J4
//   line 2  F10.6,2F10.3,A12,A48,7F10.4
//           R4 R5 R6 T2 T3 E1 E2 E3 E4 E5 E6 E7
//   line 3  16I6,3X,A11
//           K1 to K16, T4
//
// STOFF.DAT, records of 1056 bytes: record 1 holds N+1 as an i64 in bytes
// 0-7 (then a table of 130 i16 and the rest of the record, all zero); the
// component NR goes to record NR+1, its fields packed without gaps in an
// order of their own:
//   OFFSET SIZE TYPE       FIELD
//      0    48  text       T1
//     48    48  text       T3
//     96    12  text       T2
//    108    12  3 x f32    R1 R2 R3
//    120     4  2 x i16    J1 J2
//    124    40  5 x f64    D1 to D5
//    164    64  8 x i64    K1 to K8
//    228    24  3 x f64    E1 E2 E3
//    252    12  3 x f32    E4 E6 E7
//    264    12  3 x f32    R4 R5 R6
//    276     4  2 x i16    J3 J4
//    280     8  f64        E5
//    288    11  text       T4
//    299    64  8 x i64    K9 to K16
//    363   693             zero
// Blocks may come in any order and numbers may be left out: the records of
// numbers the export does not hold keep their bytes. Of two blocks with the
// same number the later one is stored.
//
// STOFF.AS1 to AS3, rewritten from their first line: N right-justified in
// columns 1-5, then for every block in the order read its identification
// line (NR I4, T3 A48, a blank, T2 A12, a blank, T4 A11); STOFF.AS2 follows
// it with D2 (F8.4) and D3 (F8.2) on a line, STOFF.AS3 with D4 and D5 (F8.4).
#ifndef MORVEX_DIRECTORY_COMPONENT_DIRECTORY_H_
#define MORVEX_DIRECTORY_COMPONENT_DIRECTORY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/export_findings.h"
#include "common/file.h"
#include "common/file_formats.h"
#include "common/record_layout.h"
#include "common/text_file.h"
#include "config/build_context.h"
#include "config/name_file.h"

namespace morvex {

// STOFF.DAT record 1: the number of the last record, N+1.
inline constexpr RecordField kStoffLastRecordField{"lastRecord", 0, BinaryType::kI64};

// The fields of a component's record, in the order of the record.
enum class StoffField : int {
  kT1,
  kT3,
  kT2,
  kR1,
  kR2,
  kR3,
  kJ1,
  kJ2,
  kD1,
  kD2,
  kD3,
  kD4,
  kD5,
  kK1,
  kK2,
  kK3,
  kK4,
  kK5,
  kK6,
  kK7,
  kK8,
  kE1,
  kE2,
  kE3,
  kE4,
  kE6,
  kE7,
  kR4,
  kR5,
  kR6,
  kJ3,
  kJ4,
  kE5,
  kT4,
  kK9,
  kK10,
  kK11,
  kK12,
  kK13,
  kK14,
  kK15,
  kK16,
};
inline constexpr std::array<RecordField, 42> kStoffComponentRecord = {{
    {"T1", 0, BinaryType::kText, 48},  {"T3", 48, BinaryType::kText, 48},
    {"T2", 96, BinaryType::kText, 12}, {"R1", 108, BinaryType::kF32},
    {"R2", 112, BinaryType::kF32},     {"R3", 116, BinaryType::kF32},
    {"J1", 120, BinaryType::kI16},     {"J2", 122, BinaryType::kI16},
    {"D1", 124, BinaryType::kF64},     {"D2", 132, BinaryType::kF64},
    {"D3", 140, BinaryType::kF64},     {"D4", 148, BinaryType::kF64},
    {"D5", 156, BinaryType::kF64},     {"K1", 164, BinaryType::kI64},
    {"K2", 172, BinaryType::kI64},     {"K3", 180, BinaryType::kI64},
    {"K4", 188, BinaryType::kI64},     {"K5", 196, BinaryType::kI64},
    {"K6", 204, BinaryType::kI64},     {"K7", 212, BinaryType::kI64},
    {"K8", 220, BinaryType::kI64},     {"E1", 228, BinaryType::kF64},
    {"E2", 236, BinaryType::kF64},     {"E3", 244, BinaryType::kF64},
    {"E4", 252, BinaryType::kF32},     {"E6", 256, BinaryType::kF32},
    {"E7", 260, BinaryType::kF32},     {"R4", 264, BinaryType::kF32},
    {"R5", 268, BinaryType::kF32},     {"R6", 272, BinaryType::kF32},
    {"J3", 276, BinaryType::kI16},     {"J4", 278, BinaryType::kI16},
    {"E5", 280, BinaryType::kF64},     {"T4", 288, BinaryType::kText, 11},
    {"K9", 299, BinaryType::kI64},     {"K10", 307, BinaryType::kI64},
    {"K11", 315, BinaryType::kI64},    {"K12", 323, BinaryType::kI64},
    {"K13", 331, BinaryType::kI64},    {"K14", 339, BinaryType::kI64},
    {"K15", 347, BinaryType::kI64},    {"K16", 355, BinaryType::kI64},
}};
// Field `first` and the i-th after it (R1 and 2: R3).
constexpr const RecordField& StoffRecordField(StoffField first, size_t i = 0) {
  return kStoffComponentRecord[static_cast<size_t>(first) + i];
}

// A value on a line of a component block: NR, the number that gives the
// record, or the STOFF.DAT field that keeps it.
struct ComponentLineValue {
  bool is_number;
  StoffField field;
};
// A line of a component block: its columns, and the values its value fields
// hold, in column order.
struct ComponentBlockLine {
  std::string_view layout;
  std::span<const ComponentLineValue> values;
};
// The three lines of a component block.
const std::array<ComponentBlockLine, 3>& ComponentBlockLines();

// The lines a component's block gives the companion lists: its
// identification line, in all three, and after it the D2/D3 line in
// STOFF.AS2 (`companion` 2) and the D4/D5 line in STOFF.AS3 (3).
std::string ComponentIdentificationLine(int64_t number, std::span<const std::byte> record);
std::string ComponentRealsLine(std::span<const std::byte> record, int companion);

// One component block as read: its number and its STOFF.DAT record.
struct ComponentBlock {
  int64_t number = 0;  // NR
  std::array<std::byte, static_cast<size_t>(kStoffRecordLength)> record{};
};

// Reads a ComponentInputFile from its top: the comment lines and the count
// line, then the component blocks one by one, up to and with the first one
// numbered N or more. A line that cannot be read, an export that ends
// before the block that ends it, a component number below 1 or a count no
// four-digit number reaches ends the program with an input error report.
class ComponentExportReader {
 public:
  static constexpr int64_t kBlockLines = 3;

  explicit ComponentExportReader(TextInput& input);

  int64_t count() const { return count_; }

  // What the blocks read from here on hold that is probably wrong is noted
  // in *findings (null: not looked for).
  void set_findings(FindingList* findings) { findings_ = findings; }

  // Reads the next block into *block; false once the block that ends the
  // export has been delivered.
  bool Next(ComponentBlock* block);
  // Once Next has delivered the block that ends the export: notes the
  // blocks read against the count line, and text after that block (read
  // as far as its first line that is not blank).
  void NoteEnd();
  // After Next failed on a line of a block: reads over the rest of its
  // lines, so that the next call of Next reads the block after it. False
  // when the block's number could not be read (so whether it ends the export
  // is not known) or the export ends inside the block.
  bool SkipRestOfBlock();

 private:
  TextInput& input_;
  FindingList* findings_ = nullptr;
  int64_t count_ = 0;
  int64_t count_line_ = 0;
  int64_t blocks_read_ = 0;
  bool ended_ = false;
  int64_t block_line_ = 0;         // line 1 of the block last begun
  std::optional<int64_t> number_;  // its number, once read
};

// The findings of a component export at the end of its reading: the count
// line at `count_line` gives `count` where `blocks` blocks were read up to
// the one of component `last_number` (none when they agree); and text at
// `line`, after that block, which starts at `last_block_line`.
std::optional<Finding> BlockCountFinding(int64_t count_line, int64_t count, int64_t blocks,
                                         int64_t last_number);
Finding UnreadTextFinding(int64_t line, int64_t count, int64_t last_number, int64_t last_block_line,
                          int64_t count_line);

// Rebuilds STOFF.DAT and STOFF.AS1 to AS3 from the ComponentInputFile, with
// the console lines of the build. The whole export is read and checked
// before anything is written, so an export that cannot be read (a field
// that is no number, an end before the block that ends it, a component
// number below 1, or a count that no four-digit number can reach) ends the
// program with an input error report and leaves the four files as they
// were. A file not open ends the program with status 2 before anything is
// shown. The five files are left open: the dialogue closes them.
void BuildComponentDirectory(BuildContext& context);

// The component numbers the pure component directory holds, as a build of
// a mixture bank finds the directory at hand: STOFF.DAT as built, a number
// held when it lies from 1 to the last one record 1 counts and its record
// is there and not all zero; or, where there is no STOFF.DAT, the
// ComponentInputFile the name file names, the numbers of its blocks up to
// the one that ends it. It is only read, and only a regular file.
class HeldComponents {
 public:
  // Nothing when neither is there, or the one there cannot be read whole.
  static std::optional<HeldComponents> Find(const NameFile& names, FileSystem& file_system);

  bool Holds(int64_t number) const {
    return number >= 1 && number < static_cast<int64_t>(held_.size()) &&
           held_[static_cast<size_t>(number)];
  }
  // The finding of component number `number` in columns first..last of the
  // header line `line`, which the directory does not hold.
  Finding NotHeldFinding(int64_t line, int first_column, int last_column, int64_t number) const;

 private:
  std::vector<bool> held_;  // by component number
  int64_t held_count_ = 0;
  std::string source_;  // "STOFF.DAT STOFF.DAT", "ComponentInputFile stoff.txt"
};

}  // namespace morvex

#endif  // MORVEX_DIRECTORY_COMPONENT_DIRECTORY_H_
