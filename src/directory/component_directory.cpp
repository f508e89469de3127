#include "directory/component_directory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/coding.h"
#include "common/columns.h"
#include "common/comment_lines.h"
#include "common/failure.h"
#include "common/line_blocks.h"
#include "config/file_set.h"
#include "directory/entry_file.h"

namespace morvex {
namespace {

constexpr int64_t kMaxComponentNumber = 9999;  // NR has four columns
constexpr auto kRecordLength = static_cast<size_t>(kStoffRecordLength);
// What the build keeps of a checked export at most, and what it counts for
// a component block: its record and its three companion lines.
constexpr size_t kMostKeptBytes = size_t{32} << 20;
constexpr size_t kKeptBytesPerComponent = kRecordLength + 3 * 96;

using F = StoffField;
constexpr ComponentLineValue V(StoffField field) { return {false, field}; }

constexpr std::array<ComponentLineValue, 14> kLine1Values = {{
    {true, F::kT1},  // NR
    V(F::kT1),
    V(F::kR1),
    V(F::kR2),
    V(F::kR3),
    V(F::kJ1),
    V(F::kJ2),
    V(F::kD1),
    V(F::kD2),
    V(F::kD3),
    V(F::kD4),
    V(F::kD5),
    V(F::kJ3),
    V(F::kJ4),
}};
constexpr std::array<ComponentLineValue, 12> kLine2Values = {{
    V(F::kR4),
    V(F::kR5),
    V(F::kR6),
    V(F::kT2),
    V(F::kT3),
    V(F::kE1),
    V(F::kE2),
    V(F::kE3),
    V(F::kE4),
    V(F::kE5),
    V(F::kE6),
    V(F::kE7),
}};
constexpr std::array<ComponentLineValue, 17> kLine3Values = {{
    V(F::kK1),
    V(F::kK2),
    V(F::kK3),
    V(F::kK4),
    V(F::kK5),
    V(F::kK6),
    V(F::kK7),
    V(F::kK8),
    V(F::kK9),
    V(F::kK10),
    V(F::kK11),
    V(F::kK12),
    V(F::kK13),
    V(F::kK14),
    V(F::kK15),
    V(F::kK16),
    V(F::kT4),
}};

struct BlockLayouts {
  std::array<Layout, 3> lines;
};

const BlockLayouts& Layouts() {
  static const BlockLayouts kLayouts = [] {
    BlockLayouts layouts;
    for (size_t i = 0; i < 3; ++i) {
      layouts.lines[i] = Layout::Parse(ComponentBlockLines()[i].layout);
    }
    return layouts;
  }();
  return kLayouts;
}

// Where the lines of component blocks come from: the export read line by
// line, or a block of its lines read on a worker.
class BlockLineSource {
 public:
  virtual ~BlockLineSource() = default;
  virtual bool ReadLine(std::string_view* line) = 0;
  // Whether the line last delivered ended with a line end.
  virtual bool line_ended() const = 0;
  // Where the line last delivered stands, and the one after it.
  virtual TextPosition position() const = 0;
  virtual TextPosition next_position() const = 0;
};

class InputLines : public BlockLineSource {
 public:
  explicit InputLines(TextInput& input) : input_(input) {}
  bool ReadLine(std::string_view* line) override { return input_.ReadLine(line); }
  bool line_ended() const override { return input_.line_ended(); }
  TextPosition position() const override { return input_.position(); }
  TextPosition next_position() const override { return input_.next_position(); }

 private:
  TextInput& input_;
};

// The lines of a LineBlock, numbered as in the export.
class BlockLines : public BlockLineSource {
 public:
  BlockLines(const LineBlock& block, TextPosition export_position)
      : cursor_(block.Lines()), at_(export_position) {
    at_.line = block.first_line() - 1;
  }
  bool ReadLine(std::string_view* line) override {
    if (!cursor_.Next(line)) return false;
    ++at_.line;
    return true;
  }
  bool line_ended() const override { return cursor_.ended(); }
  TextPosition position() const override { return at_; }
  TextPosition next_position() const override { return {at_.role, at_.path, at_.line + 1}; }

 private:
  LineCursor cursor_;
  TextPosition at_;
};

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

// The export ends at `at`, after `blocks_read` whole blocks and before the
// block that ends it.
[[noreturn]] void FailEndsBeforeLastBlock(const TextPosition& at, int64_t blocks_read,
                                          int64_t count) {
  FailInput(at, 0, 0,
            "THE EXPORT ENDS AFTER " + std::to_string(blocks_read) +
                (blocks_read == 1 ? " COMPONENT BLOCK" : " COMPONENT BLOCKS") +
                "; A BLOCK NUMBERED " + std::to_string(count) + " OR MORE MUST END IT");
}

// Reads line `which` (1 to 3) of the block after `blocks_read` blocks.
std::string_view ReadBlockLine(BlockLineSource& input, int which, int64_t count,
                               int64_t blocks_read, int64_t number) {
  std::string_view line;
  if (input.ReadLine(&line)) return line;
  const TextPosition at = input.next_position();
  if (which == 1) FailEndsBeforeLastBlock(at, blocks_read, count);
  FailInput(at, 0, 0,
            "THE EXPORT ENDS INSIDE THE BLOCK OF COMPONENT " + std::to_string(number) + ": LINE " +
                std::to_string(which) + " OF ITS 3 IS MISSING");
}

// Reads a block; *number is its NR once that is read. What its numeric
// fields hold that is probably wrong is noted in *findings (null: not
// looked for).
ComponentBlock ReadComponentBlock(BlockLineSource& input, int64_t count, int64_t blocks_read,
                                  std::optional<int64_t>* number, FindingList* findings) {
  const BlockLayouts& layouts = Layouts();
  ComponentBlock block;
  // Each line is read before its position is taken for its reader; its text
  // lasts until the next line is read.
  for (int which = 1; which <= 3; ++which) {
    const std::string_view text = ReadBlockLine(input, which, count, blocks_read, block.number);
    FieldReader line(text, layouts.lines[static_cast<size_t>(which - 1)], input.position(),
                     findings);
    for (const ComponentLineValue& value :
         ComponentBlockLines()[static_cast<size_t>(which - 1)].values) {
      if (value.is_number) {
        block.number = line.Integer().OrThrow();
        *number = block.number;
        if (block.number < 1) {
          FailInput(input.position(), 1, 4,
                    "COMPONENT NUMBER " + std::to_string(block.number) +
                        " HAS NO RECORD (RECORD 1 IS THE HEADER); A NUMBER FROM 1 TO " +
                        std::to_string(kMaxComponentNumber) + " WAS EXPECTED");
        }
        continue;
      }
      const RecordField& field = StoffRecordField(value.field);
      switch (field.type) {
        case BinaryType::kText:
          EncodeText(block.record, field, line.Text());
          break;
        case BinaryType::kF32:
          EncodeReal(block.record, field, line.RealStoredInFourBytes().OrThrow());
          break;
        case BinaryType::kF64:
          EncodeReal(block.record, field, line.Real().OrThrow());
          break;
        case BinaryType::kI16:
          EncodeInteger(block.record, field, line.Integer16().OrThrow());
          break;
        default:
          EncodeInteger(block.record, field, line.Integer().OrThrow());
          break;
      }
    }
    if (!input.line_ended()) line.NoteIfCutShort();
  }
  return block;
}

// Follows the export's text after the block that ends its reading, piece by
// piece, for the first line that is not blank.
class UnreadText {
 public:
  explicit UnreadText(int64_t first_line) : line_(first_line) {}
  // False once a line that is not blank is found (found() says which).
  bool Take(std::string_view text) {
    for (char c : text) {
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\r') {
        found_ = true;
        return false;
      }
    }
    return true;
  }
  bool found() const { return found_; }
  int64_t line() const { return line_; }

 private:
  int64_t line_;
  bool found_ = false;
};

}  // namespace

ComponentExportReader::ComponentExportReader(TextInput& input) : input_(input) {
  SkipCommentLines(input_);
  count_ = ReadComponentCount(input_);
  count_line_ = input_.line_number();
}

bool ComponentExportReader::Next(ComponentBlock* block) {
  if (ended_) return false;
  block_line_ = input_.line_number() + 1;
  number_.reset();
  InputLines lines(input_);
  *block = ReadComponentBlock(lines, count_, blocks_read_++, &number_, findings_);
  ended_ = block->number >= count_;
  return true;
}

void ComponentExportReader::NoteEnd() {
  if (findings_ == nullptr || !ended_ || !number_) return;
  if (std::optional<Finding> count =
          BlockCountFinding(count_line_, count_, blocks_read_, *number_)) {
    findings_->push_back(std::move(*count));
  }
  UnreadText rest(input_.line_number() + 1);
  std::string_view line;
  while (input_.ReadLine(&line)) {
    if (!rest.Take(line)) {
      findings_->push_back(
          UnreadTextFinding(rest.line(), count_, *number_, block_line_, count_line_));
      return;
    }
    rest.Take("\n");
  }
}

std::optional<Finding> BlockCountFinding(int64_t count_line, int64_t count, int64_t blocks,
                                         int64_t last_number) {
  if (blocks == count) return std::nullopt;
  Finding finding;
  finding.kind = FindingKind::kBlockCount;
  finding.line = count_line;
  finding.first_column = 1;
  finding.last_column = kCountLineWidth;
  finding.what =
      "THE COUNT LINE GIVES " + std::to_string(count) + ", THE NUMBER OF THE LAST COMPONENT, BUT " +
      std::to_string(blocks) + (blocks == 1 ? " BLOCK IS" : " BLOCKS ARE") +
      " READ UP TO THE BLOCK OF COMPONENT " + std::to_string(last_number) +
      ", WHICH ENDS THE READING" +
      (blocks < count
           ? ": THE NUMBERS WITHOUT A BLOCK KEEP WHAT STOFF.DAT HELD FOR THEM"
           : ": A NUMBER WITH TWO BLOCKS HAS ITS LATER ONE STORED, AND A COUNT BELOW THE "
             "FIRST NUMBER READS ONE BLOCK") +
      "; A COUNT LINE OF THE LAST COMPONENT NUMBER, WITH ONE BLOCK FOR EACH NUMBER UP "
      "TO IT, WAS PROBABLY MEANT";
  return finding;
}

Finding UnreadTextFinding(int64_t line, int64_t count, int64_t last_number, int64_t last_block_line,
                          int64_t count_line) {
  Finding finding;
  finding.kind = FindingKind::kUnreadText;
  finding.line = line;
  finding.what = "THIS LINE AND THOSE AFTER IT ARE NOT READ: THE BLOCK OF COMPONENT " +
                 std::to_string(last_number) + " (LINES " + std::to_string(last_block_line) +
                 " TO " + std::to_string(last_block_line + ComponentExportReader::kBlockLines - 1) +
                 ") ENDS THE READING, ITS NUMBER REACHING THE " + std::to_string(count) +
                 " OF THE COUNT LINE (LINE " + std::to_string(count_line) +
                 "); A COUNT LINE OF THE EXPORT'S LAST COMPONENT NUMBER WAS PROBABLY MEANT, WITH "
                 "THE BLOCK THAT ENDS THE READING LAST";
  return finding;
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

std::string ComponentIdentificationLine(int64_t number, std::span<const std::byte> record) {
  std::string line;
  AppendInteger(&line, number, 4);
  AppendText(&line, DecodeText(record, StoffRecordField(F::kT3)), 48);
  line += ' ';
  AppendText(&line, DecodeText(record, StoffRecordField(F::kT2)), 12);
  line += ' ';
  AppendText(&line, DecodeText(record, StoffRecordField(F::kT4)), 11);
  return line;
}

std::string ComponentRealsLine(std::span<const std::byte> record, int companion) {
  // STOFF.AS2: D2 with 4 decimals and D3 with 2; STOFF.AS3: D4 and D5 with 4.
  const bool second = companion == 2;
  std::string line;
  AppendReal(&line, DecodeReal(record, StoffRecordField(second ? F::kD2 : F::kD4)), 8, 4);
  AppendReal(&line, DecodeReal(record, StoffRecordField(second ? F::kD3 : F::kD5)), 8,
             second ? 2 : 4);
  return line;
}

const std::array<ComponentBlockLine, 3>& ComponentBlockLines() {
  static const std::array<ComponentBlockLine, 3> kLines = {{
      {"I4,A48,1X,F10.6,2F10.3,2I4,F8.2,F8.4,F6.1,2F8.4,2I4", kLine1Values},
      {"F10.6,2F10.3,A12,A48,7F10.4", kLine2Values},
      {"16I6,3X,A11", kLine3Values},
  }};
  return kLines;
}

namespace {

// A component block as the build writes it: its number, its STOFF.DAT
// record and its companion lines.
struct ComponentOutput {
  int64_t number = 0;
  std::array<std::byte, kRecordLength> record{};
  std::string identification;
  std::string reals2;  // the D2/D3 line of STOFF.AS2
  std::string reals3;  // the D4/D5 line of STOFF.AS3
};

// Whole component blocks of the export, read on a worker up to and with the
// one that ends the export; while `keep` holds, what each becomes is kept.
class ComponentLines : public LineBlock {
 public:
  ComponentLines(int64_t count, TextPosition export_position, const std::atomic<bool>& keep)
      : count_(count), export_(export_position), keep_(keep) {}

  void Work(int /*worker*/) override {
    components.clear();
    findings.clear();
    failure = nullptr;
    ended = false;
    blocks = 0;
    kept = keep_.load();
    BlockLines lines(*this, export_);
    const int64_t first_block = first_index() / ComponentExportReader::kBlockLines;
    // A block that cannot be read ends the work; the build's thread reports
    // it after the findings of the lines before it.
    try {
      ReadBlocks(lines, first_block);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Throws what ended the work, if anything.
  void ThrowWorkFailure() const {
    if (failure) std::rethrow_exception(failure);
  }

  std::vector<ComponentOutput> components;
  bool kept = false;   // `components` holds every block read
  bool ended = false;  // holds the block that ends the export
  int64_t blocks = 0;  // read whole
  // The block that ends the export: its number and first line.
  int64_t ended_number = 0;
  int64_t ended_line = 0;
  FindingList findings;  // of the lines read
  std::exception_ptr failure;

 private:
  void ReadBlocks(BlockLines& lines, int64_t first_block) {
    for (int64_t b = 0; b * ComponentExportReader::kBlockLines < this->lines(); ++b) {
      std::optional<int64_t> number;
      const ComponentBlock block =
          ReadComponentBlock(lines, count_, first_block + b, &number, &findings);
      ++blocks;
      if (kept) {
        ComponentOutput& out = components.emplace_back();
        out.number = block.number;
        out.record = block.record;
        out.identification = ComponentIdentificationLine(block.number, block.record);
        out.reals2 = ComponentRealsLine(block.record, 2);
        out.reals3 = ComponentRealsLine(block.record, 3);
      }
      if (block.number >= count_) {
        ended = true;
        ended_number = block.number;
        ended_line = first_line() + b * ComponentExportReader::kBlockLines;
        return;
      }
    }
  }

  int64_t count_;
  TextPosition export_;
  const std::atomic<bool>& keep_;
};

// Reads the component blocks from the line after the count line on, block
// by block on the worker threads, and hands each to `take` in export order,
// up to the one holding the block that ends the export; a block that
// cannot be read is thrown after `take` has had the lines before it. An
// export that ends before that block is reported after every block before
// its end. `rest` (null: none) is handed the export's text after the
// blocks taken, as LineBlockPlan::rest.
void ReadComponentBlocks(ThreadPool& pool, TextInput& input, int64_t count,
                         const std::atomic<bool>& keep,
                         const std::function<void(ComponentLines&)>& take,
                         std::function<bool(std::string_view)> rest = nullptr) {
  const int64_t count_line = input.line_number();
  const TextPosition at{input.role(), input.path(), 0};
  bool ended = false;
  const int64_t read = RunLineBlocks(
      pool, input,
      {.most_lines = std::numeric_limits<int64_t>::max(),
       .group_lines = ComponentExportReader::kBlockLines,
       .rest = std::move(rest)},
      [&] { return std::make_unique<ComponentLines>(count, at, keep); },
      [&](LineBlock& block) {
        auto& lines = static_cast<ComponentLines&>(block);
        take(lines);
        lines.ThrowWorkFailure();
        ended = lines.ended;
        return !ended;
      });
  if (ended) return;
  // The export ends after its last whole block, before the block that ends
  // it: a block cut short was reported by its worker.
  FailEndsBeforeLastBlock({at.role, at.path, count_line + read + 1},
                          read / ComponentExportReader::kBlockLines, count);
}

}  // namespace

void BuildComponentDirectory(BuildContext& context) {
  BankFileSet& files = context.files;
  files.RequireOpen({FileRole::kComponentInputFile, FileRole::kStoffDat, FileRole::kStoffAs1,
                     FileRole::kStoffAs2, FileRole::kStoffAs3});
  TextInput& input = files.Input(FileRole::kComponentInputFile);

  context.console.Line("");
  context.console.Line(" CREATING THE PURE COMPONENT DIRECTORY FILES....");
  context.console.Line("");

  // First reading: the whole export is checked; nothing is written before
  // it has turned out sound. What its blocks become is kept meanwhile, up
  // to a bound (kMostKeptBytes), so that an export of the usual size is read once; a
  // larger one is read a second time and written as it comes, so that the
  // build needs no room for the records of any export.
  SkipCommentLines(input);
  const int64_t count = ReadComponentCount(input);
  const int64_t count_line_number = input.line_number();
  const size_t most_kept_bytes = context.options.most_kept_component_bytes > 0
                                     ? context.options.most_kept_component_bytes
                                     : kMostKeptBytes;
  std::atomic<bool> keep{true};
  std::vector<std::vector<ComponentOutput>> kept;
  size_t kept_bytes = 0;
  // What the export holds that is probably wrong is told as the first
  // reading goes, and at its end: the blocks read against the count line,
  // and text after the block that ends the reading, which is looked at as
  // far as its first line that is not blank.
  WarningLog warnings(context.console, input.role(), input.path());
  int64_t blocks = 0;
  int64_t last_number = 0;
  int64_t last_block_line = 0;
  std::optional<UnreadText> unread;
  try {
    ReadComponentBlocks(
        context.pool, input, count, keep,
        [&](ComponentLines& lines) {
          warnings.Add(lines.findings);
          blocks += lines.blocks;
          if (lines.ended) {
            last_number = lines.ended_number;
            last_block_line = lines.ended_line;
            const int64_t after = last_block_line + ComponentExportReader::kBlockLines;
            unread.emplace(after);
            LineCursor cursor = lines.Lines();
            std::string_view line;
            for (int64_t at = lines.first_line(); cursor.Next(&line); ++at) {
              if (at < after) continue;
              if (!unread->Take(line)) break;
              unread->Take("\n");
            }
          }
          if (!keep.load()) return;
          kept_bytes += lines.components.size() * kKeptBytesPerComponent;
          if (!lines.kept || kept_bytes > most_kept_bytes) {
            keep.store(false);
            kept.clear();
            return;
          }
          kept.push_back(std::move(lines.components));
          lines.components.clear();
        },
        [&](std::string_view text) { return unread && !unread->found() && unread->Take(text); });
  } catch (...) {
    warnings.Finish();
    throw;
  }
  if (std::optional<Finding> finding =
          BlockCountFinding(count_line_number, count, blocks, last_number)) {
    warnings.Add(*finding);
  }
  if (unread && unread->found()) {
    warnings.Add(
        UnreadTextFinding(unread->line(), count, last_number, last_block_line, count_line_number));
  }
  warnings.Finish();

  RecordFile& directory = files.Records(FileRole::kStoffDat);
  TextOutput& as1 = files.Output(FileRole::kStoffAs1);
  TextOutput& as2 = files.Output(FileRole::kStoffAs2);
  TextOutput& as3 = files.Output(FileRole::kStoffAs3);
  // Record 1: N+1, and the reserved table after it stays zero.
  std::array<std::byte, kRecordLength> record{};
  EncodeInteger(record, kStoffLastRecordField, count + 1);
  directory.WriteRecord(1, record);
  std::string count_line;
  AppendInteger(&count_line, count, kCountLineWidth);
  for (TextOutput* output : {&as1, &as2, &as3}) {
    output->WriteLine(count_line);
  }
  // Every block goes out in export order: its STOFF.DAT record (a later
  // block with the same number overwrites an earlier one) and its companion
  // lines.
  const auto write = [&](const std::vector<ComponentOutput>& components) {
    for (const ComponentOutput& component : components) {
      directory.WriteRecord(component.number + 1, component.record);
      as1.WriteLine(component.identification);
      as2.WriteLine(component.identification);
      as2.WriteLine(component.reals2);
      as3.WriteLine(component.identification);
      as3.WriteLine(component.reals3);
    }
  };
  if (keep.load()) {
    for (const std::vector<ComponentOutput>& components : kept) write(components);
  } else {
    // Second reading of the same, checked export.
    input.Rewind();
    SkipCommentLines(input);
    ReadComponentCount(input);
    keep.store(true);
    ReadComponentBlocks(context.pool, input, count, keep,
                        [&](ComponentLines& lines) { write(lines.components); });
  }
  context.console.Line(
      "     THE STOFF.DAT, STOFF.AS1, STOFF.AS2, STOFF.AS3 FILES HAVE BEEN CREATED");
}

namespace {

// The numbers STOFF.DAT holds; false when it cannot be read.
bool ReadHeldRecords(File& file, std::vector<bool>* held) {
  uint64_t size = 0;
  FileError error;
  if (!file.Size(&size, &error)) return false;
  const auto records = static_cast<int64_t>(size / kRecordLength);
  if (records < 1) return true;
  std::array<std::byte, kRecordLength> first{};
  size_t done = 0;
  if (!file.ReadAt(0, first, &done, &error) || done != kRecordLength) return false;
  // Records beyond N+1 are left over from a larger directory and name
  // nothing, nor do numbers beyond the records the file holds.
  const int64_t last = std::clamp<int64_t>(DecodeInteger(first, kStoffLastRecordField), 1, records);
  held->assign(static_cast<size_t>(last), false);
  constexpr int64_t kRecordsPerRead = 1024;
  std::vector<std::byte> piece(static_cast<size_t>(kRecordsPerRead) * kRecordLength);
  for (int64_t record = 2; record <= last; record += kRecordsPerRead) {
    const int64_t count = std::min(kRecordsPerRead, last - record + 1);
    const std::span<std::byte> bytes =
        std::span(piece).first(static_cast<size_t>(count) * kRecordLength);
    if (!file.ReadAt(static_cast<uint64_t>(record - 1) * kRecordLength, bytes, &done, &error) ||
        done != bytes.size()) {
      return false;
    }
    for (int64_t k = 0; k < count; ++k) {
      const std::span<const std::byte> one =
          bytes.subspan(static_cast<size_t>(k) * kRecordLength, kRecordLength);
      // A record never written reads as zeros.
      const bool written =
          std::any_of(one.begin(), one.end(), [](std::byte b) { return b != std::byte{0}; });
      (*held)[static_cast<size_t>(record + k - 1)] = written;
    }
  }
  return true;
}

// The numbers of the component export's blocks, up to the one that ends it;
// false when it cannot be read that far, as its build could not.
bool ReadHeldBlocks(TextInput& input, std::vector<bool>* held) {
  try {
    SkipCommentLines(input);
    const int64_t count = ReadComponentCount(input);
    static const Layout kNumber = Layout::Parse("I4");
    std::string_view line;
    for (;;) {
      if (!input.ReadLine(&line)) return false;
      const int64_t number = FieldReader(line, kNumber, input.position()).Integer().OrThrow();
      if (number < 1 || number > kMaxComponentNumber) return false;
      if (held->size() <= static_cast<size_t>(number))
        held->resize(static_cast<size_t>(number) + 1);
      (*held)[static_cast<size_t>(number)] = true;
      for (int64_t k = 1; k < ComponentExportReader::kBlockLines; ++k) {
        if (!input.ReadLine(&line)) return false;
      }
      if (number >= count) return true;
    }
  } catch (const InputError&) {
    return false;
  } catch (const ProgramEnd&) {
    return false;  // a read that failed
  }
}

}  // namespace

std::optional<HeldComponents> HeldComponents::Find(const NameFile& names, FileSystem& file_system) {
  const FilePlan plan = PlanFileSet(BankKind::kComponentDirectory, names);
  HeldComponents held;
  for (FileRole role : {FileRole::kStoffDat, FileRole::kComponentInputFile}) {
    const PlannedFile& planned = plan.Of(role);
    if (planned.path.empty() || file_system.TypeOf(planned.path) != FileType::kRegular) continue;
    FileError error;
    std::unique_ptr<File> file =
        file_system.Open(planned.path, OpenStatus::kOld, Access::kRead, &error);
    if (!file) return std::nullopt;
    held.source_ = planned.label + " " + planned.path;
    bool read = false;
    if (role == FileRole::kStoffDat) {
      read = ReadHeldRecords(*file, &held.held_);
    } else {
      TextInput input(planned.label, planned.path, std::move(file));
      read = ReadHeldBlocks(input, &held.held_);
    }
    if (!read) return std::nullopt;
    held.held_count_ = std::count(held.held_.begin(), held.held_.end(), true);
    return held;
  }
  return std::nullopt;
}

Finding HeldComponents::NotHeldFinding(int64_t line, int first_column, int last_column,
                                       int64_t number) const {
  Finding finding;
  finding.kind = FindingKind::kUnknownComponent;
  finding.line = line;
  finding.first_column = first_column;
  finding.last_column = last_column;
  finding.what = "COMPONENT NUMBER " + std::to_string(number) +
                 " IS NOT HELD BY THE COMPONENT DIRECTORY (" + source_ + ", " +
                 std::to_string(held_count_) + (held_count_ == 1 ? " COMPONENT" : " COMPONENTS") +
                 "); THE NUMBER OF A COMPONENT IT HOLDS WAS PROBABLY MEANT, OR THE COMPONENT IS "
                 "MISSING FROM THE DIRECTORY";
  return finding;
}

}  // namespace morvex
