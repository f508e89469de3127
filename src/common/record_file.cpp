#include "common/record_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/failure.h"

namespace morvex {
namespace {

// Gathered writes beyond this size go to the system before more are taken.
constexpr size_t kMaxPending = size_t{4} << 20;

}  // namespace

RecordFile::RecordFile(std::string role, std::string path, std::unique_ptr<File> file,
                       int64_t record_length, std::byte fill)
    : role_(std::move(role)),
      path_(std::move(path)),
      file_(std::move(file)),
      record_length_(record_length),
      fill_(fill),
      scratch_(static_cast<size_t>(record_length)) {
  assert(record_length > 0);
  std::string error;
  if (!file_->Size(&disk_size_, &error)) FailRead(ExitStatus::kWriteFailed, role_, path_, error);
}

RecordFile::~RecordFile() {
  if (file_ && !pending_.empty()) {
    std::string error;
    file_->WriteAt(pending_offset_, pending_, &error);
  }
}

uint64_t RecordFile::Offset(int64_t number) const {
  assert(number >= 1);
  return static_cast<uint64_t>(number - 1) * static_cast<uint64_t>(record_length_);
}

bool RecordFile::ReadRecord(int64_t number, std::span<std::byte> out) {
  assert(out.size() == static_cast<size_t>(record_length_));
  uint64_t offset = Offset(number);
  uint64_t pending_end = pending_offset_ + pending_.size();
  if (!pending_.empty() && offset < pending_end && offset + out.size() > pending_offset_) {
    Flush();
  }
  if (offset >= std::max(disk_size_, pending_.empty() ? 0 : pending_end)) return false;
  size_t done = 0;
  std::string error;
  if (!file_->ReadAt(offset, out, &done, &error)) {
    FailRead(ExitStatus::kWriteFailed, role_, path_, error);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), fill_);
  return true;
}

void RecordFile::WriteRecord(int64_t number, std::span<const std::byte> data) {
  assert(data.size() <= static_cast<size_t>(record_length_));
  if (data.size() == static_cast<size_t>(record_length_)) {
    WriteBytes(Offset(number), data);
    return;
  }
  std::copy(data.begin(), data.end(), scratch_.begin());
  std::fill(scratch_.begin() + static_cast<std::ptrdiff_t>(data.size()), scratch_.end(), fill_);
  WriteBytes(Offset(number), scratch_);
}

void RecordFile::WriteRecord(int64_t number, std::string_view text) {
  WriteRecord(number, std::as_bytes(std::span<const char>(text.data(), text.size())));
}

void RecordFile::WriteRecords(int64_t first, std::span<const std::byte> data) {
  assert(data.size() % static_cast<size_t>(record_length_) == 0);
  WriteBytes(Offset(first), data);
}

void RecordFile::WriteBytes(uint64_t offset, std::span<const std::byte> data) {
  assert(file_);
  uint64_t pending_end = pending_offset_ + pending_.size();
  bool joins = !pending_.empty() && offset >= pending_offset_ && offset <= pending_end;
  if (joins) {
    size_t at = static_cast<size_t>(offset - pending_offset_);
    size_t needed = std::max(pending_.size(), at + data.size());
    if (needed <= kMaxPending) {
      pending_.resize(needed);
      std::memcpy(pending_.data() + at, data.data(), data.size());
      return;
    }
  }
  Flush();
  if (data.size() > kMaxPending) {
    std::string error;
    if (!file_->WriteAt(offset, data, &error)) FailWrite(role_, path_, error);
    disk_size_ = std::max(disk_size_, offset + data.size());
    return;
  }
  pending_offset_ = offset;
  pending_.assign(data.begin(), data.end());
}

int64_t RecordFile::RecordCount() {
  uint64_t size = disk_size_;
  if (!pending_.empty()) size = std::max(size, pending_offset_ + pending_.size());
  return static_cast<int64_t>((size + static_cast<uint64_t>(record_length_) - 1) /
                              static_cast<uint64_t>(record_length_));
}

void RecordFile::Flush() {
  if (pending_.empty()) return;
  std::string error;
  if (!file_->WriteAt(pending_offset_, pending_, &error)) {
    pending_.clear();
    FailWrite(role_, path_, error);
  }
  disk_size_ = std::max(disk_size_, pending_offset_ + pending_.size());
  pending_.clear();
}

void RecordFile::Sync() {
  Flush();
  std::string error;
  if (!file_->Sync(&error)) FailWrite(role_, path_, error);
}

void RecordFile::Close() {
  if (!file_) return;
  Flush();
  file_.reset();
}

}  // namespace morvex
