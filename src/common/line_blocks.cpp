#include "common/line_blocks.h"

#include <bit>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace morvex {

std::span<std::byte> ExportText::Room(size_t count) {
  if (capacity_ - size_ < count) {
    const size_t capacity = std::max(size_ + count, 2 * capacity_);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  return std::as_writable_bytes(std::span(data_.get() + size_, count));
}

void ExportText::Assign(std::string_view text) {
  size_ = 0;
  std::span<std::byte> room = Room(text.size());
  if (!text.empty()) std::memcpy(room.data(), text.data(), text.size());
  size_ = text.size();
}

void ExportText::Replace(size_t from, size_t to, std::string_view with) {
  const size_t rest = size_ - to;
  if (with.size() > to - from) Room(with.size() - (to - from));
  if (rest > 0) std::memmove(data_.get() + from + with.size(), data_.get() + to, rest);
  if (!with.empty()) std::memcpy(data_.get() + from, with.data(), with.size());
  size_ = from + with.size() + rest;
}

// Fills blocks with the next lines of an input, each ending at a line end,
// carrying what was read past a block's last line over to the next.
class LineBlockReader {
 public:
  LineBlockReader(TextInput& input, const LineBlockPlan& plan)
      : input_(input),
        lines_(input, LineBlock::kTargetBytes),
        plan_(plan),
        next_line_(input.line_number() + 1) {}

  // Fills `block` with the next lines; false when none is left to read.
  bool Fill(LineBlock& block);
  // Nothing is left to read into a block: the lines to read are read, or
  // the export has ended and nothing of it is carried over.
  bool done() const {
    return read_ >= plan_.most_lines || (lines_.all_read() && carry_.size() == 0);
  }
  // Hands `blocks` (filled, in export order), then what was read past the
  // last block filled, then the rest of the export to plan.rest, until it
  // returns false. A failure to read is the end of it.
  void HandRest(std::span<LineBlock* const> blocks);

 private:
  TextInput& input_;
  ExportLines lines_;
  const LineBlockPlan plan_;
  ExportText carry_;
  int64_t next_line_;
  int64_t read_ = 0;  // lines read into blocks
};

bool ExportLines::ReadMore(ExportText& text) {
  constexpr size_t kSmallestRead = size_t{16} << 10;
  const size_t want = std::max(kSmallestRead, target_ - std::min(text.size(), target_));
  const size_t done = input_.ReadBytes(text.Room(want));
  text.Grow(done);
  return done > 0;
}

bool ExportLines::Find(ExportText& text, size_t from, std::string_view* line, size_t* next) {
  size_t scanned = from;  // bytes from `from` on known to hold no line feed
  for (;;) {
    const void* feed = scanned == text.size()
                           ? nullptr
                           : std::memchr(text.data() + scanned, '\n', text.size() - scanned);
    if (feed != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(feed) - text.data());
      *line = text.View(from, at);
      *next = at + 1;
      break;
    }
    scanned = text.size();
    if (!all_read_ && scanned - from > kKeptLineColumns) {
      CutLongLine(text, from, line, next);
      return true;
    }
    if (!all_read_) {
      if (ReadMore(text)) continue;
      all_read_ = true;
    }
    if (from == text.size()) return false;
    // The last line has no line feed.
    *line = text.View(from, text.size());
    *next = text.size();
    break;
  }
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  return true;
}

void ExportLines::CutLongLine(ExportText& text, size_t from, std::string_view* line, size_t* next) {
  // The tail is read in pieces into the text behind the kept columns and let
  // go piece by piece.
  constexpr size_t kTailPiece = size_t{64} << 10;
  const size_t kept_end = from + kKeptLineColumns;
  LineTail tail;
  size_t feed = tail.Take(text.View(kept_end, text.size()));  // npos: no line feed there
  text.Shrink(kept_end);
  while (feed == std::string_view::npos) {
    const size_t done = input_.ReadBytes(text.Room(kTailPiece));
    if (done == 0) {
      all_read_ = true;
      break;
    }
    text.Grow(done);
    feed = tail.Take(text.View(kept_end, text.size()));
    if (feed == std::string_view::npos) text.Shrink(kept_end);
  }
  const bool mark = tail.NeedsMark(text.View(from, kept_end));
  const char cut_end[] = {kCutLineMark, '\n'};
  const std::string_view ending(cut_end + (mark ? 0 : 1), mark ? 2 : 1);
  if (feed == std::string_view::npos) {
    // The export's last line, without a line feed.
    text.Replace(kept_end, kept_end, ending.substr(0, mark ? 1 : 0));
    *next = text.size();
  } else {
    text.Replace(kept_end, kept_end + feed + 1, ending);
    *next = kept_end + ending.size();
  }
  *line = text.View(from, kept_end + (mark ? 1 : 0));
}

namespace {

// 0x80 in each byte of `word` that holds a line feed, 0 in every other.
uint64_t LineFeedBytes(uint64_t word) {
  constexpr uint64_t kFeeds = 0x0A0A0A0A0A0A0A0A;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const uint64_t x = word ^ kFeeds;  // zero bytes where the line feeds are
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Passes up to *left line feeds of [p, end), many bytes at a time: a data
// set's lines are short, and a search per line would cost more than the
// reading. Returns the byte after the last feed passed, which begins the
// line the text ends in where the feeds run out first; *left is what is
// left to pass.
const char* PassLineFeeds(const char* p, const char* end, int64_t* left) {
  const char* const start = p;
  if constexpr (std::endian::native == std::endian::little) {
    // 32 bytes at a time while their feeds fall short of the last one to pass.
    while (end - p >= 32) {
      uint64_t words[4];
      std::memcpy(words, p, sizeof words);
      const uint64_t feeds = (LineFeedBytes(words[0]) >> 7) + (LineFeedBytes(words[1]) >> 7) +
                             (LineFeedBytes(words[2]) >> 7) + (LineFeedBytes(words[3]) >> 7);
      // Each byte of the sum is at most 4: the product sums them in its top byte.
      const auto found = static_cast<int64_t>((feeds * 0x0101010101010101) >> 56);
      if (found >= *left) break;
      *left -= found;
      p += 32;
    }
    while (*left > 0 && end - p >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      uint64_t feeds = LineFeedBytes(word);
      const auto found = static_cast<int64_t>(((feeds >> 7) * 0x0101010101010101) >> 56);
      if (found < *left) {
        *left -= found;
        p += 8;
        continue;
      }
      for (; *left > 1; --*left) feeds &= feeds - 1;  // the feeds before the last one passed
      *left = 0;
      return p + std::countr_zero(feeds) / 8 + 1;
    }
  }
  for (; *left > 0 && p < end; ++p) {
    if (*p == '\n') --*left;
  }
  if (*left == 0) return p;
  // The feeds ran out: the line the text ends in begins after the last one.
  while (p > start && p[-1] != '\n') --p;
  return p;
}

}  // namespace

int64_t ExportLines::Pass(ExportText& text, size_t from, int64_t count, size_t* next) {
  int64_t left = count;
  size_t at = from;
  while (left > 0) {
    at = static_cast<size_t>(PassLineFeeds(text.data() + at, text.data() + text.size(), &left) -
                             text.data());
    if (left == 0) break;
    // The text ends inside a line: the rest of it is read, or it is the
    // export's last line, without a line feed.
    std::string_view line;
    if (!Find(text, at, &line, &at)) break;
    --left;
  }
  *next = at;
  return count - left;
}

bool LineBlockReader::Fill(LineBlock& block) {
  ExportText& text = block.text_;
  block.lines_ = 0;
  text.Assign(carry_.View(0, carry_.size()));
  carry_.Shrink(0);
  block.first_line_ = next_line_;
  block.first_index_ = read_;
  int64_t lines = 0;
  size_t end = 0;  // after the last line taken
  size_t cut = 0;  // after the last whole group of lines
  int64_t lines_at_cut = 0;
  std::string_view line;
  while (read_ + lines < plan_.most_lines && lines_.Find(text, end, &line, &end)) {
    ++lines;
    if (lines % plan_.group_lines == 0) {
      cut = end;
      lines_at_cut = lines;
      if (cut >= LineBlock::kTargetBytes) break;
    }
  }
  // The lines of a group the count or the export cut short stay in the block.
  if (read_ + lines >= plan_.most_lines || (lines_.all_read() && end == text.size())) {
    cut = end;
    lines_at_cut = lines;
  }
  carry_.Assign(text.View(cut, text.size()));
  text.Shrink(cut);
  block.lines_ = lines_at_cut;
  read_ += lines_at_cut;
  next_line_ += lines_at_cut;
  return lines_at_cut > 0;
}

void LineBlockReader::HandRest(std::span<LineBlock* const> blocks) {
  if (!plan_.rest) return;
  try {
    for (LineBlock* block : blocks) {
      if (!plan_.rest(block->text().View(0, block->text().size()))) return;
    }
    if (carry_.size() > 0 && !plan_.rest(carry_.View(0, carry_.size()))) return;
    constexpr size_t kPiece = size_t{64} << 10;
    ExportText piece;
    for (;;) {
      piece.Shrink(0);
      const size_t done = input_.ReadBytes(piece.Room(kPiece));
      if (done == 0) return;
      piece.Grow(done);
      if (!plan_.rest(piece.View(0, piece.size()))) return;
    }
  } catch (const ProgramEnd&) {
    // A failure to read the rest ends the looking, not the build: the build
    // has what it read. Any other failure is the build's.
  }
}

int64_t RunLineBlocks(ThreadPool& pool, TextInput& input, const LineBlockPlan& plan,
                      const std::function<std::unique_ptr<LineBlock>()>& make_block,
                      const std::function<bool(LineBlock&)>& take) {
  LineBlockReader reader(input, plan);
  // Up to two blocks per worker, made as the reading needs them, and a block
  // taken back is filled again: light work keeps few blocks, and so little
  // fresh memory, in flight.
  OrderedPipeline pipeline(
      pool, {.most_tokens = std::min<size_t>(static_cast<size_t>(2 * pool.threads() + 2), 32),
             .make = [&]() -> std::unique_ptr<PipelineToken> { return make_block(); },
             .read =
                 [&](PipelineToken& token) {
                   if (!reader.Fill(static_cast<LineBlock&>(token))) {
                     return OrderedPipeline::Read::kNone;
                   }
                   return reader.done() ? OrderedPipeline::Read::kLast
                                        : OrderedPipeline::Read::kMore;
                 }});
  int64_t taken_lines = 0;
  while (PipelineToken* token = pipeline.Next()) {
    auto& block = static_cast<LineBlock&>(*token);
    taken_lines += block.lines();
    const bool go_on = take(block);
    pipeline.Release(block);
    if (go_on) continue;
    bool read_failed = false;
    const std::vector<PipelineToken*> after = pipeline.Stop(&read_failed);
    if (!read_failed) {
      std::vector<LineBlock*> blocks;
      for (PipelineToken* rest : after) blocks.push_back(static_cast<LineBlock*>(rest));
      reader.HandRest(blocks);
    }
    break;
  }
  return taken_lines;
}

}  // namespace morvex
