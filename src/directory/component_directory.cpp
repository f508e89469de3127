#include "directory/component_directory.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "banks/comment_lines.h"
#include "common/coding.h"
#include "common/columns.h"
#include "common/failure.h"
#include "config/file_set.h"
#include "directory/entry_file.h"

namespace morvex {
namespace {

constexpr int64_t kMaxComponentNumber = 9999;  // NR has four columns
constexpr auto kRecordLength = static_cast<size_t>(kStoffRecordLength);

struct BlockLayouts {
  Layout line1 = Layout::Parse("I4,A48,1X,F10.6,2F10.3,2I4,F8.2,F8.4,F6.1,2F8.4,2I4");
  Layout line2 = Layout::Parse("F10.6,2F10.3,A12,A48,7F10.4");
  Layout line3 = Layout::Parse("16I6,3X,A11");
};

const BlockLayouts& Layouts() {
  static const BlockLayouts kLayouts;
  return kLayouts;
}

// Reads the count line and returns N.
int64_t ReadComponentCount(TextInput& input) {
  const int64_t count = ReadCountLine(input);
  if (count > kMaxComponentNumber) {
    // The blocks could never end: no four-digit component number reaches it.
    FailInput(input.position(), 1, kCountLineWidth,
              "THE COMPONENT COUNT " + std::to_string(count) +
                  " CAN NEVER BE REACHED BY A FOUR-DIGIT COMPONENT NUMBER; A COUNT UP TO " +
                  std::to_string(kMaxComponentNumber) + " WAS EXPECTED");
  }
  return count;
}

// Reads line `which` (1 to 3) of the block after `blocks_read` blocks.
std::string_view ReadBlockLine(TextInput& input, int which, int64_t count, int64_t blocks_read,
                               int64_t number) {
  std::string_view line;
  if (input.ReadLine(&line)) return line;
  TextPosition at = input.position();
  ++at.line;
  if (which == 1) {
    FailInput(at, 0, 0,
              "THE EXPORT ENDS AFTER " + std::to_string(blocks_read) +
                  (blocks_read == 1 ? " COMPONENT BLOCK" : " COMPONENT BLOCKS") +
                  "; A BLOCK NUMBERED " + std::to_string(count) + " OR MORE MUST END IT");
  }
  FailInput(at, 0, 0,
            "THE EXPORT ENDS INSIDE THE BLOCK OF COMPONENT " + std::to_string(number) + ": LINE " +
                std::to_string(which) + " OF ITS 3 IS MISSING");
}

// Reads a block; *number is its NR once that is read.
ComponentBlock ReadComponentBlock(TextInput& input, int64_t count, int64_t blocks_read,
                                  std::optional<int64_t>* number) {
  const BlockLayouts& layouts = Layouts();
  ComponentBlock block;
  // Each line is read before its position is taken for its reader; its text
  // lasts until the next line is read.
  {
    const std::string_view text = ReadBlockLine(input, 1, count, blocks_read, 0);
    FieldReader line(text, layouts.line1, input.position());
    block.number = line.Integer();
    *number = block.number;
    if (block.number < 1) {
      FailInput(input.position(), 1, 4,
                "COMPONENT NUMBER " + std::to_string(block.number) +
                    " HAS NO RECORD (RECORD 1 IS THE HEADER); A NUMBER FROM 1 TO " +
                    std::to_string(kMaxComponentNumber) + " WAS EXPECTED");
    }
    block.t1 = line.Text();
    for (size_t i = 0; i < 3; ++i) block.r[i] = line.Real32();
    block.j[0] = line.Integer16();
    block.j[1] = line.Integer16();
    for (double& value : block.d) value = line.Real();
    block.j[2] = line.Integer16();
    block.j[3] = line.Integer16();
  }
  {
    const std::string_view text = ReadBlockLine(input, 2, count, blocks_read, block.number);
    FieldReader line(text, layouts.line2, input.position());
    for (size_t i = 3; i < 6; ++i) block.r[i] = line.Real32();
    block.t2 = line.Text();
    block.t3 = line.Text();
    for (double& value : block.e) value = line.Real();
  }
  {
    const std::string_view text = ReadBlockLine(input, 3, count, blocks_read, block.number);
    FieldReader line(text, layouts.line3, input.position());
    for (int64_t& value : block.k) value = line.Integer();
    block.t4 = line.Text();
  }
  return block;
}

// The STOFF.DAT record of a block, every byte of it.
void EncodeStoffRecord(const ComponentBlock& block, std::span<std::byte> record) {
  std::fill(record.begin(), record.end(), std::byte{0});
  using F = StoffField;
  EncodeText(record, StoffRecordField(F::kT1), block.t1);
  EncodeText(record, StoffRecordField(F::kT3), block.t3);
  EncodeText(record, StoffRecordField(F::kT2), block.t2);
  for (size_t i = 0; i < 3; ++i) EncodeReal(record, StoffRecordField(F::kR1, i), block.r[i]);
  EncodeInteger(record, StoffRecordField(F::kJ1), block.j[0]);
  EncodeInteger(record, StoffRecordField(F::kJ2), block.j[1]);
  for (size_t i = 0; i < 5; ++i) EncodeReal(record, StoffRecordField(F::kD1, i), block.d[i]);
  for (size_t i = 0; i < 8; ++i) EncodeInteger(record, StoffRecordField(F::kK1, i), block.k[i]);
  for (size_t i = 0; i < 3; ++i) EncodeReal(record, StoffRecordField(F::kE1, i), block.e[i]);
  EncodeReal(record, StoffRecordField(F::kE4), block.e[3]);  // as 4-byte reals
  EncodeReal(record, StoffRecordField(F::kE6), block.e[5]);
  EncodeReal(record, StoffRecordField(F::kE7), block.e[6]);
  for (size_t i = 0; i < 3; ++i) EncodeReal(record, StoffRecordField(F::kR4, i), block.r[3 + i]);
  EncodeInteger(record, StoffRecordField(F::kJ3), block.j[2]);
  EncodeInteger(record, StoffRecordField(F::kJ4), block.j[3]);
  EncodeReal(record, StoffRecordField(F::kE5), block.e[4]);
  EncodeText(record, StoffRecordField(F::kT4), block.t4);
  for (size_t i = 0; i < 8; ++i) {
    EncodeInteger(record, StoffRecordField(F::kK9, i), block.k[8 + i]);
  }
}

std::string IdentificationLine(const ComponentBlock& block) {
  std::string line;
  AppendInteger(&line, block.number, 4);
  AppendText(&line, block.t3, 48);
  line += ' ';
  AppendText(&line, block.t2, 12);
  line += ' ';
  AppendText(&line, block.t4, 11);
  return line;
}

std::string TwoReals(double first, int first_decimals, double second, int second_decimals) {
  std::string line;
  AppendReal(&line, first, 8, first_decimals);
  AppendReal(&line, second, 8, second_decimals);
  return line;
}

}  // namespace

ComponentExportReader::ComponentExportReader(TextInput& input) : input_(input) {
  SkipCommentLines(input_);
  count_ = ReadComponentCount(input_);
}

bool ComponentExportReader::Next(ComponentBlock* block) {
  if (ended_) return false;
  block_line_ = input_.line_number() + 1;
  number_.reset();
  *block = ReadComponentBlock(input_, count_, blocks_read_++, &number_);
  ended_ = block->number >= count_;
  return true;
}

bool ComponentExportReader::SkipRestOfBlock() {
  if (!number_) return false;
  ended_ = *number_ >= count_;
  std::string_view line;
  while (input_.line_number() < block_line_ + kBlockLines - 1) {
    if (!input_.ReadLine(&line)) return false;
  }
  return true;
}

void BuildComponentDirectory(BuildContext& context) {
  BankFileSet& files = context.files;
  if (!files.component_input) files.FailNotOpen(FileRole::kComponentInputFile);
  if (!files.stoff_dat) files.FailNotOpen(FileRole::kStoffDat);
  if (!files.stoff_as1) files.FailNotOpen(FileRole::kStoffAs1);
  if (!files.stoff_as2) files.FailNotOpen(FileRole::kStoffAs2);
  if (!files.stoff_as3) files.FailNotOpen(FileRole::kStoffAs3);
  TextInput& input = *files.component_input;

  context.console.Line("");
  context.console.Line(" CREATING THE PURE COMPONENT DIRECTORY FILES....");
  context.console.Line("");

  // First reading: the whole export is checked; nothing is written before
  // it has turned out sound.
  ComponentBlock block;
  {
    ComponentExportReader reader(input);
    while (reader.Next(&block)) {
    }
  }

  // Second reading of the same, checked export: every block goes out as it
  // comes, its STOFF.DAT record (a later block with the same number
  // overwrites an earlier one) and its companion lines, so that the build
  // needs no room for the export's records.
  input.Rewind();
  ComponentExportReader reader(input);
  RecordFile& directory = *files.stoff_dat;
  // Record 1: N+1, and the reserved table after it stays zero.
  std::array<std::byte, kRecordLength> record{};
  EncodeInteger(record, kStoffLastRecordField, reader.count() + 1);
  directory.WriteRecord(1, record);
  std::string count_line;
  AppendInteger(&count_line, reader.count(), kCountLineWidth);
  for (TextOutput* output : {files.stoff_as1.get(), files.stoff_as2.get(), files.stoff_as3.get()}) {
    output->WriteLine(count_line);
  }
  while (reader.Next(&block)) {
    EncodeStoffRecord(block, record);
    directory.WriteRecord(block.number + 1, record);
    const std::string identification = IdentificationLine(block);
    files.stoff_as1->WriteLine(identification);
    files.stoff_as2->WriteLine(identification);
    files.stoff_as2->WriteLine(TwoReals(block.d[1], 4, block.d[2], 2));  // D2, D3
    files.stoff_as3->WriteLine(identification);
    files.stoff_as3->WriteLine(TwoReals(block.d[3], 4, block.d[4], 4));  // D4, D5
  }
  context.console.Line(
      "     THE STOFF.DAT, STOFF.AS1, STOFF.AS2, STOFF.AS3 FILES HAVE BEEN CREATED");
}

}  // namespace morvex
