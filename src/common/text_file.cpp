/*
 * Streams text through memory in large pieces, in both directions. ReadLine() looks for a line
 * feed among the unread bytes, calls Fill() while there is none, and leaves a line that outgrows
 * the kept columns to CutLongLine(), which rewrites it inside the buffer. ReadBytes() first drains
 * what line reading left buffered, then reads straight from the file. TextOutput gathers lines in
 * a string that Flush() writes out, and Release() ends the file.
 */
#include "common/text_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace morvex {
namespace {

constexpr size_t kReadChunk = size_t{256} << 10;
constexpr size_t kWriteChunk = size_t{256} << 10;

}  // namespace

// A carriage return that ends one piece is judged by the first byte of the next: a line feed there
// gives 0, another byte makes it a character of the line. If no piece follows, the flag stays set
// and NeedsMark() does not count it.
size_t LineTail::Take(std::string_view bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  if (carriage_return_ && n > 0) {
    carriage_return_ = false;
    if (bytes[0] == '\n') return 0;
    holds_non_blank_ = true;
  }
  while (!holds_non_blank_) {
    // Blanks eight at a time: a line of trailing blanks may run for GiB.
    constexpr uint64_t kBlanks = 0x2020202020202020;
    // Stops in front of the first block that is not all blanks; the byte loop below finds the
    // exact place and handles a remainder under eight bytes.
    for (uint64_t word = 0; n - i >= sizeof word; i += sizeof word) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if (word != kBlanks) break;
    }
    while (i < n && bytes[i] == ' ') ++i;
    if (i == n) return std::string_view::npos;
    if (bytes[i] == '\n') return i;
    if (bytes[i] == '\r') {
      if (i + 1 == n) {
        carriage_return_ = true;
        return std::string_view::npos;
      }
      // With two blanks, then CR LF, i is 2 and the result 3, the tail still blank. A lone
      // carriage return falls through and counts as a character.
      if (bytes[i + 1] == '\n') return i + 1;
    }
    holds_non_blank_ = true;
  }
  const void* feed = std::memchr(bytes.data() + i, '\n', n - i);
  return feed == nullptr ? std::string_view::npos
                         : static_cast<size_t>(static_cast<const char*>(feed) - bytes.data());
}

TextInput::TextInput(std::string role, std::string path, std::unique_ptr<File> file)
    : role_(std::move(role)), path_(std::move(path)), file_(std::move(file)) {}

TextInput::~TextInput() = default;

void TextInput::Close() { file_.reset(); }

bool TextInput::Fill() {
  if (at_end_of_file_) return false;
  // Keep the unread tail, then read behind it.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < kReadChunk) buffer_.resize(end_ + kReadChunk);
  size_t done = 0;
  FileError error;
  if (!file_->ReadAt(file_offset_, std::span(buffer_).subspan(end_, kReadChunk), &done, &error)) {
    FailRead(ExitStatus::kInputError, role_, path_ + where_, error.reason);
  }
  // A short read is not the end of the file; a read of zero bytes is, and that is remembered until
  // Rewind().
  if (done == 0) {
    at_end_of_file_ = true;
    return false;
  }
  end_ += done;
  file_offset_ += done;
  return true;
}

bool TextInput::ReadLine(std::string_view* line) {
  assert(file_);
  // begin_ already stands past this line and line_ still views it, so only the count changes.
  if (replay_) {
    replay_ = false;
    ++line_number_;
    *line = line_;
    return true;
  }
  size_t scanned = 0;  // bytes after begin_ known to hold no line feed
  for (;;) {
    const std::byte* start = buffer_.data() + begin_;
    size_t unscanned = end_ - begin_ - scanned;
    const void* feed = unscanned == 0 ? nullptr : std::memchr(start + scanned, '\n', unscanned);
    if (feed != nullptr) {
      size_t length = static_cast<size_t>(static_cast<const std::byte*>(feed) - start);
      size_t taken = length + 1;
      if (length > 0 && start[length - 1] == std::byte{'\r'}) --length;
      line_ = std::string_view(reinterpret_cast<const char*>(start), length);
      line_begin_ = begin_;
      begin_ += taken;
      line_ended_ = true;
      break;
    }
    scanned = end_ - begin_;
    // Also reached by 4096 blanks and a carriage return when the line feed is not buffered yet:
    // 4097 bytes are scanned, the tail proves to be just the line end, and no mark is set.
    if (scanned > kKeptLineColumns) {
      CutLongLine();
      line_ended_ = true;  // far past every field, wherever it ends
      break;
    }
    if (!Fill()) {
      // Nothing is left after a final line feed, so no empty line is added. Past this check the
      // length is at least 1, which the look at the last byte needs.
      if (end_ == begin_) return false;
      // The last line has no line feed.
      const std::byte* rest = buffer_.data() + begin_;
      size_t length = end_ - begin_;
      line_ended_ = rest[length - 1] == std::byte{'\r'};
      if (line_ended_) --length;
      line_ = std::string_view(reinterpret_cast<const char*>(rest), length);
      line_begin_ = begin_;
      begin_ = end_;
      break;
    }
  }
  has_line_ = true;
  ++line_number_;
  *line = line_;
  return true;
}

void TextInput::CutLongLine() {
  LineTail tail;
  size_t feed = std::string_view::npos;  // where the line feed is in the buffer
  for (size_t from = begin_ + kKeptLineColumns;;) {
    const size_t at = tail.Take(
        std::string_view(reinterpret_cast<const char*>(buffer_.data()) + from, end_ - from));
    if (at != std::string_view::npos) {
      feed = from + at;
      break;
    }
    // The tail taken is let go: the buffer holds the kept columns alone.
    end_ = begin_ + kKeptLineColumns;
    if (!Fill()) break;
    from = begin_ + kKeptLineColumns;  // Fill moves the line to the buffer's start
  }
  // Computed after the loop because Fill() may have moved begin_ to 0.
  const size_t kept_end = begin_ + kKeptLineColumns;
  const bool mark = tail.NeedsMark(
      std::string_view(reinterpret_cast<const char*>(buffer_.data()) + begin_, kKeptLineColumns));
  const size_t line_end = kept_end + (mark ? 1 : 0);
  size_t next = 0;  // where the line after it begins
  if (feed == std::string_view::npos) {
    // The file's last line, without a line feed.
    if (buffer_.size() < line_end) buffer_.resize(line_end);
    end_ = line_end;
    next = end_;
  } else {
    // What follows the line end moves up behind the line as cut and its
    // line feed.
    const size_t rest = end_ - (feed + 1);
    if (buffer_.size() < line_end + 1 + rest) buffer_.resize(line_end + 1 + rest);
    // Must precede storing the line feed: with a mark due and the old line feed at kept_end,
    // line_end is the first byte of the rest, which has to move up by one.
    std::memmove(buffer_.data() + line_end + 1, buffer_.data() + feed + 1, rest);
    buffer_[line_end] = std::byte{'\n'};
    end_ = line_end + 1 + rest;
    next = line_end + 1;
  }
  if (mark) buffer_[kept_end] = std::byte{kCutLineMark};
  // Taken after the resizes, which may move the buffer's storage.
  line_ =
      std::string_view(reinterpret_cast<const char*>(buffer_.data()) + begin_, line_end - begin_);
  line_begin_ = begin_;
  begin_ = next;
}

void TextInput::StepBack() {
  assert(has_line_ && !replay_);
  replay_ = true;
  --line_number_;
}

size_t TextInput::ReadBytes(std::span<std::byte> out) {
  assert(file_);
  if (replay_) {
    replay_ = false;
    begin_ = line_begin_;
  }
  if (begin_ < end_) {
    const size_t count = std::min(out.size(), end_ - begin_);
    std::memcpy(out.data(), buffer_.data() + begin_, count);
    begin_ += count;
    return count;
  }
  // An empty `out` stops here, since a read of zero bytes would be taken for the end of the file.
  if (at_end_of_file_ || out.empty()) return 0;
  size_t done = 0;
  FileError error;
  if (!file_->ReadAt(file_offset_, out, &done, &error))
    FailRead(ExitStatus::kInputError, role_, path_ + where_, error.reason);
  file_offset_ += done;
  if (done == 0) at_end_of_file_ = true;
  return done;
}

void TextInput::Rewind() {
  begin_ = end_ = 0;
  file_offset_ = 0;
  at_end_of_file_ = false;
  replay_ = false;
  has_line_ = false;
  line_number_ = 0;
}

TextOutput::TextOutput(std::string role, std::string path, std::unique_ptr<File> file)
    : role_(std::move(role)), path_(std::move(path)), file_(std::move(file)) {}

// Writes what is pending without reporting a failure or truncating the file; Release() does both
// and leaves file_ null, so nothing remains to do here.
TextOutput::~TextOutput() {
  if (file_ && !pending_.empty()) {
    FileError error;
    file_->WriteAt(offset_, std::as_bytes(std::span(pending_)), &error);
  }
}

void TextOutput::WriteLine(std::string_view text) {
  assert(file_);
  wrote_ = true;
  pending_ += text;
  pending_ += PlatformLineEnd();
  if (pending_.size() >= kWriteChunk) Flush();
}

void TextOutput::Flush() {
  if (pending_.empty()) return;
  FileError error;
  if (!file_->WriteAt(offset_, std::as_bytes(std::span(pending_)), &error)) {
    // Dropped before the failure is reported, so that the destructor does not try the same bytes
    // again.
    pending_.clear();
    FailWrite(role_, path_ + where_, error.reason);
  }
  offset_ += pending_.size();
  pending_.clear();
}

void TextOutput::Close() { Release().reset(); }

std::unique_ptr<File> TextOutput::Release() {
  if (!file_) return nullptr;
  // Flushing first brings offset_ to the end of the last line, where Truncate() then cuts: 20
  // bytes written over an older 40 leave 20.
  Flush();
  if (wrote_) {
    FileError error;
    if (!file_->Truncate(offset_, &error)) FailWrite(role_, path_ + where_, error.reason);
  }
  return std::move(file_);
}

}  // namespace morvex
