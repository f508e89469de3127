#include "common/text_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace morvex {
namespace {

constexpr size_t kReadChunk = size_t{256} << 10;
constexpr size_t kWriteChunk = size_t{256} << 10;

}  // namespace

TextInput::TextInput(std::string role, std::string path, std::unique_ptr<File> file)
    : role_(std::move(role)), path_(std::move(path)), file_(std::move(file)) {}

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
      break;
    }
    scanned = end_ - begin_;
    if (!Fill()) {
      if (end_ == begin_) return false;
      // The last line has no line feed.
      const std::byte* rest = buffer_.data() + begin_;
      size_t length = end_ - begin_;
      if (rest[length - 1] == std::byte{'\r'}) --length;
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
  if (at_end_of_file_ || out.empty()) return 0;
  size_t done = 0;
  FileError error;
  if (!file_->ReadAt(file_offset_, out, &done, &error)) {
    FailRead(ExitStatus::kInputError, role_, path_ + where_, error.reason);
  }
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
    pending_.clear();
    FailWrite(role_, path_ + where_, error.reason);
  }
  offset_ += pending_.size();
  pending_.clear();
}

void TextOutput::Close() { Release().reset(); }

std::unique_ptr<File> TextOutput::Release() {
  if (!file_) return nullptr;
  Flush();
  if (wrote_) {
    FileError error;
    if (!file_->Truncate(offset_, &error)) FailWrite(role_, path_ + where_, error.reason);
  }
  return std::move(file_);
}

}  // namespace morvex
