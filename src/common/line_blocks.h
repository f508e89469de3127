// The lines of an export read in large blocks, straight from the file, for
// builds that convert many lines at once on the worker threads.
#ifndef MORVEX_COMMON_LINE_BLOCKS_H_
#define MORVEX_COMMON_LINE_BLOCKS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "common/ordered_pipeline.h"
#include "common/text_file.h"
#include "common/thread_pool.h"

namespace morvex {

// Bytes of an export in one piece, grown without clearing what is read
// into them.
class ExportText {
 public:
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  std::string_view View(size_t from, size_t to) const {
    return std::string_view(data_.get() + from, to - from);
  }
  // Room for `count` bytes after the text, to be read into and then taken
  // with Grow.
  std::span<std::byte> Room(size_t count);
  void Grow(size_t count) { size_ += count; }
  void Shrink(size_t size) { size_ = std::min(size_, size); }
  void Assign(std::string_view text);
  // Puts `with` in the place of the bytes [from, to), the bytes after them
  // moving up behind it.
  void Replace(size_t from, size_t to, std::string_view with);

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The lines of a piece of export text: each ends at a line feed, a carriage
// return before it left out, and text after the last line feed is a line
// too, so that they are the lines TextInput reads (a long line as the text
// holds it: cut, as ExportLines cuts it, or whole).
class LineCursor {
 public:
  explicit LineCursor(std::string_view text)
      : next_(text.data()), end_(text.data() + text.size()) {}
  bool Next(std::string_view* line) {
    if (next_ == end_) return false;
    const char* feed = static_cast<const char*>(std::memchr(next_, '\n', end_ - next_));
    const char* stop = feed == nullptr ? end_ : feed;
    size_t length = static_cast<size_t>(stop - next_);
    const bool carriage_return = length > 0 && next_[length - 1] == '\r';
    if (carriage_return) --length;
    ended_ = feed != nullptr || carriage_return;
    *line = std::string_view(next_, length);
    next_ = feed == nullptr ? end_ : feed + 1;
    return true;
  }
  // Whether the line last delivered ended with a line end (a carriage
  // return as the text's last byte is one): false only for a last line of
  // the export without one.
  bool ended() const { return ended_; }

 private:
  const char* next_;
  const char* end_;
  bool ended_ = true;
};

// The lines of an export from the line after the last one its TextInput
// delivered on, found in the export text a build reads them into, more of
// the export read as they are needed: what brings the text to `target`
// bytes, or a small piece once it holds that many (a data set or group of
// lines that runs past a block), so that little is read past the block's
// last line. A line that runs more than kKeptLineColumns past the text read
// so far is cut after those columns, as TextInput cuts it: the text holds
// it as cut, with its line feed, and the rest of it is read past without
// being kept, so that a line of any length takes a few KiB of the text.
class ExportLines {
 public:
  ExportLines(TextInput& input, size_t target) : input_(input), target_(target) {}

  // Finds the line that begins at `from` in `text`: *line is the line
  // without its line end, as TextInput reads it, and *next where the line
  // after it begins. False when the export ends before the line.
  bool Find(ExportText& text, size_t from, std::string_view* line, size_t* next);
  // Passes up to `count` lines from the line that begins at `from` in
  // `text` on: returns the lines passed, fewer than `count` only where the
  // export ends first, and *next is where the line after them begins. Lines
  // are those Find finds, the last one without a line feed included.
  int64_t Pass(ExportText& text, size_t from, int64_t count, size_t* next);
  // The export has no bytes left to read into a text.
  bool all_read() const { return all_read_; }

 private:
  // Reads more of the export after `text`; false, with nothing read, at
  // its end.
  bool ReadMore(ExportText& text);
  // Finds the line that begins at `from`, longer than kKeptLineColumns,
  // whose line feed `text` does not hold, and cuts it (see above).
  void CutLongLine(ExportText& text, size_t from, std::string_view* line, size_t* next);

  TextInput& input_;
  size_t target_;
  bool all_read_ = false;
};

// Consecutive lines of an export, whole, line ends included, and the work a
// worker does on them. A build derives its blocks from it, with room for
// what its work makes of the lines.
class LineBlock : public PipelineToken {
 public:
  // Blocks close once they hold this many bytes.
  static constexpr size_t kTargetBytes = size_t{128} << 10;

  const ExportText& text() const { return text_; }
  LineCursor Lines() const { return LineCursor(text_.View(0, text_.size())); }
  int64_t first_line() const { return first_line_; }    // its first line's number in the export
  int64_t first_index() const { return first_index_; }  // the lines read before it
  int64_t lines() const { return lines_; }

  // What a worker does with the block's lines; what it throws is thrown by
  // RunLineBlocks once the blocks before this one are taken back.
  virtual void Work(int worker) = 0;
  void Convert(int worker) final { Work(worker); }

 private:
  friend class LineBlockReader;
  ExportText text_;
  int64_t first_line_ = 0;
  int64_t first_index_ = 0;
  int64_t lines_ = 0;
};

struct LineBlockPlan {
  int64_t most_lines = 0;  // lines to read at most
  // Every block but the one the export ends in holds a multiple of this
  // many lines, so that groups of lines (a component block) never straddle
  // two blocks.
  int64_t group_lines = 1;
  // Where `take` stops the reading: the export's bytes after the block it
  // stopped at, handed over piece by piece as they stand (line ends
  // included) until the export ends or this returns false. The reading
  // stops there as before: what is handed over is only looked at, and a
  // failure to read it ends the looking, not the build. Null: not looked at.
  std::function<bool(std::string_view)> rest = nullptr;
};

// Reads up to plan.most_lines lines of `input`, from the line after the one
// last read, into blocks that `make_block` provides, runs their Work on the
// workers of `pool` (all on this thread when the pool has one thread or the
// lines fit one block) and hands each to `take` on this thread, in export order;
// `take` returns false to stop the reading there. The first failure in
// export order is thrown: a block's work that threw, or the input's own
// read failure, after every block before it. Returns the number of lines
// read into the blocks taken.
int64_t RunLineBlocks(ThreadPool& pool, TextInput& input, const LineBlockPlan& plan,
                      const std::function<std::unique_ptr<LineBlock>()>& make_block,
                      const std::function<bool(LineBlock&)>& take);

}  // namespace morvex

#endif  // MORVEX_COMMON_LINE_BLOCKS_H_
