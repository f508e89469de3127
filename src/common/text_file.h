// Sequential text files: the exports read line by line, and the companion
// and work files written line by line.
#ifndef MORVEX_COMMON_TEXT_FILE_H_
#define MORVEX_COMMON_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/file.h"

namespace morvex {

// How much of a long line the readers of the exports hold. Every reader looks
// at a line no further than the last column of its layout (column 160 at
// most in an export, the second line of a component block; 255, a path of
// the name file), at its characters 3 and 4 (a comment line) and at whether
// it is blank. So a line is held up to this many columns, far beyond every
// layout yet a few KiB whatever the line's length, and the columns after
// them are only looked at as they are read, for the line feed that ends the
// line and for whether they hold anything but blanks. A line cut there
// keeps its first kKeptLineColumns characters, followed by kCutLineMark
// where the columns cut off held anything but blanks (or where the kept
// columns end in a carriage return, which the line end would otherwise
// take): it reads as the same fields and is blank or not as the whole line
// is. A line whose line feed a reader holds already is delivered whole; past
// the kept columns the two read alike.
inline constexpr size_t kKeptLineColumns = 4096;
inline constexpr char kCutLineMark = '*';

// Follows the columns of a long line beyond those kept, piece by piece as
// they are read: where the line ends, and whether they hold a character
// other than a blank. A carriage return right before the line feed, or as
// the file's last byte, belongs to the line end, not to the line.
class LineTail {
 public:
  // Takes the next bytes of the line's tail. Returns the offset in `bytes`
  // of the line feed that ends the line, or npos where the line goes on.
  size_t Take(std::string_view bytes);
  // Whether the line cut after `kept` gets kCutLineMark, its tail taken.
  bool NeedsMark(std::string_view kept) const {
    return holds_non_blank_ || (!kept.empty() && kept.back() == '\r');
  }

 private:
  bool holds_non_blank_ = false;
  // The bytes taken end in a carriage return that is the line end if a line
  // feed follows it, and a character of the line if anything else does.
  bool carriage_return_ = false;
};

// Reads a text file line by line, streaming it through a fixed buffer. A line
// ends at a line feed with an optional carriage return before it; a last line
// without a line feed is a line too. A line longer than kKeptLineColumns is
// held no further than that, as told there, whatever its length. The reader
// can step back one line and go back to the start, and knows the number of
// every line for error reports.
class TextInput {
 public:
  TextInput(std::string role, std::string path, std::unique_ptr<File> file);
  ~TextInput();

  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  const std::string& role() const { return role_; }
  const std::string& path() const { return path_; }
  // What the report of a failed read adds after the path (" (MORVEX.NAM
  // LINE 9)"); input error reports name the line of the file instead.
  void set_where(std::string where) { where_ = std::move(where); }

  // Delivers the next line without its line end; the view stays valid until
  // the next call. Returns false at the end of the file.
  bool ReadLine(std::string_view* line);
  // The next ReadLine delivers the line last delivered once more.
  // REQUIRES: a line was delivered since the start or the last StepBack.
  void StepBack();
  void Rewind();

  // Delivers the file's bytes as they stand, line ends included, from the
  // line after the one last delivered (after StepBack: from that line on)
  // into `out`; returns how many, 0 at the end of the file. For a reader
  // that finds the lines of large blocks itself: once it is used, lines are
  // no longer counted and ReadLine is not called again.
  size_t ReadBytes(std::span<std::byte> out);
  // Number of the line last delivered (0 before the first).
  int64_t line_number() const { return line_number_; }
  // Whether the line last delivered ended with a line end: false only for
  // a last line without one (a carriage return as the file's last byte is
  // a line end).
  bool line_ended() const { return line_ended_; }
  // Where the line last delivered stands, for input error reports.
  TextPosition position() const { return {role_, path_, line_number_}; }
  // The place of the line due after the last one read: where a report of an
  // input that ends early points.
  TextPosition next_position() const { return {role_, path_, line_number_ + 1}; }

  void Close();

 private:
  bool Fill();  // reads more of the file into buffer_; false at its end
  // Delivers the line that begins at begin_, longer than kKeptLineColumns
  // and without a line feed in the buffer, cut after those columns, and
  // reads past the rest of it. The buffer then holds the line as cut, ended
  // by a line feed unless it was the file's last line, and after it what
  // was read past its line end, as a replay and ReadBytes deliver them.
  void CutLongLine();

  std::string role_;
  std::string path_;
  std::string where_;
  std::unique_ptr<File> file_;
  std::vector<std::byte> buffer_;
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
  uint64_t file_offset_ = 0;  // of buffer_[end_]
  bool at_end_of_file_ = false;
  // The line last delivered, inside buffer_: the buffer is only moved or
  // refilled when a line is read, so it lasts for a replay too.
  std::string_view line_;
  size_t line_begin_ = 0;  // where line_ begins in buffer_, line end excluded
  bool replay_ = false;
  bool has_line_ = false;
  bool line_ended_ = true;
  int64_t line_number_ = 0;
};

// Writes a text file line by line from its first line, each line ended with
// the platform's line end. Close() ends the file after the last line written
// (a file to which no line was written keeps its contents). A failed write
// ends the program with status 5 naming the file.
class TextOutput {
 public:
  TextOutput(std::string role, std::string path, std::unique_ptr<File> file);
  ~TextOutput();

  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  const std::string& role() const { return role_; }
  const std::string& path() const { return path_; }
  // What the reports of a failed write add after the path.
  void set_where(std::string where) { where_ = std::move(where); }

  void WriteLine(std::string_view text);
  void Flush();
  void Close();
  // Ends the file as Close() does and hands it back, so that what was
  // written can be read again (a work file written and then read back).
  std::unique_ptr<File> Release();

 private:
  std::string role_;
  std::string path_;
  std::string where_;
  std::unique_ptr<File> file_;
  std::string pending_;
  uint64_t offset_ = 0;  // where pending_ goes
  bool wrote_ = false;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_TEXT_FILE_H_
