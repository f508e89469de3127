#include "common/record_file.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/failure.h"

namespace morvex {
namespace {

// Gathered writes beyond this size go to the system before more are taken.
constexpr size_t kMaxPending = RecordFile::kMostRoomBytes;
// Bytes of one page of the read cache.
constexpr uint64_t kCachePage = 64 << 10;

// Pieces handed to the thread of WriteBehind and not yet written, at most:
// the owner waits for it beyond them, so that the memory stays bounded.
constexpr size_t kMostHanded = 2;

using GatheredBytes = std::vector<std::byte, UnsetAllocator<std::byte>>;

}  // namespace

// Writes the pieces that Flush() hands over, in order, on a thread of its
// own. Once a write fails, the pieces after it are dropped unwritten.
class RecordFile::Behind {
 public:
  explicit Behind(File& file) : file_(file), thread_([this] { Work(); }) {}
  // Writes what is handed, then lets the thread go.
  ~Behind() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    thread_.join();
  }

  // Takes `bytes`, to be written at `offset`, and leaves an empty buffer
  // with room for kMaxPending bytes in their place.
  void Hand(uint64_t offset, GatheredBytes& bytes) {
    GatheredBytes spare;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      written_or_failed_.wait(lock, [this] { return queue_.size() < kMostHanded; });
      queue_.push_back({offset, std::move(bytes)});
      ++handed_;
      if (!spare_.empty()) {
        spare = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    work_.notify_one();
    bytes = std::move(spare);
    bytes.clear();
    bytes.reserve(kMaxPending);
  }

  // Waits until the pieces handed before the call are written; false, with
  // the system's reason, when a write failed.
  bool Wait(FileError* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t handed = handed_;
    written_or_failed_.wait(lock, [&] { return written_ >= handed; });
    if (!failed_) return true;
    *error = error_;
    return false;
  }

  // Whether a write failed, without waiting.
  bool Failed(FileError* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) *error = error_;
    return failed_;
  }

 private:
  struct Piece {
    uint64_t offset = 0;
    GatheredBytes bytes;
  };

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopped, with everything written
      // A deque keeps the front in place while the owner adds pieces.
      Piece& piece = queue_.front();
      const bool write = !failed_;
      lock.unlock();
      FileError error;
      const bool written = !write || file_.WriteAt(piece.offset, piece.bytes, &error);
      // The disk starts on the piece now, so that the commit's sync, and the
      // last one, wait for little more than the newest pieces.
      if (write && written) file_.StartWriting(piece.offset, piece.bytes.size());
      lock.lock();
      if (!written) {
        failed_ = true;
        error_ = std::move(error);
      }
      GatheredBytes bytes = std::move(piece.bytes);
      queue_.pop_front();
      ++written_;
      if (spare_.size() < kMostHanded) spare_.push_back(std::move(bytes));
      written_or_failed_.notify_all();
    }
  }

  File& file_;
  std::mutex mutex_;
  std::condition_variable work_;               // the thread: a piece or the stop is due
  std::condition_variable written_or_failed_;  // a piece left the queue
  std::deque<Piece> queue_;
  std::vector<GatheredBytes> spare_;  // buffers written, for the owner to gather into again
  uint64_t handed_ = 0;               // pieces handed so far
  uint64_t written_ = 0;              // pieces written (or dropped after a failure)
  bool stop_ = false;
  bool failed_ = false;
  FileError error_;
  std::thread thread_;  // last: it starts once everything above is ready
};

RecordFile::RecordFile(std::string role, std::string path, std::unique_ptr<File> file,
                       int64_t record_length, std::byte fill)
    : role_(std::move(role)),
      path_(std::move(path)),
      file_(std::move(file)),
      record_length_(record_length),
      fill_(fill),
      scratch_(static_cast<size_t>(record_length)) {
  assert(record_length > 0);
  FileError error;
  if (!file_->Size(&disk_size_, &error))
    FailRead(ExitStatus::kWriteFailed, role_, path_ + where_, error.reason);
}

RecordFile::~RecordFile() {
  if (behind_) {
    FileError error;
    const bool written = behind_->Wait(&error);
    behind_.reset();
    if (!written) return;  // nothing after a failed write is written
  }
  if (file_ && !pending_.empty()) {
    FileError error;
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
  if (!cache_page_.empty() && ReadCached(offset, out)) return true;
  AwaitWrites();
  size_t done = 0;
  FileError error;
  if (!file_->ReadAt(offset, out, &done, &error)) {
    FailRead(ExitStatus::kWriteFailed, role_, path_ + where_, error.reason);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), fill_);
  return true;
}

int64_t RecordFile::ReadWholeRecords(int64_t first, std::span<std::byte> out) {
  const auto length = static_cast<uint64_t>(record_length_);
  assert(out.size() % length == 0);
  Flush();
  AwaitWrites();
  const uint64_t offset = Offset(first);
  const uint64_t whole_end = disk_size_ / length * length;
  if (offset >= whole_end) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(out.size(), whole_end - offset));
  size_t done = 0;
  FileError error;
  if (!file_->ReadAt(offset, out.first(wanted), &done, &error)) {
    FailRead(ExitStatus::kWriteFailed, role_, path_ + where_, error.reason);
  }
  return static_cast<int64_t>(done / length);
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

void RecordFile::CacheReads(size_t bytes) {
  // No more pages than the file has: a small file is cached whole.
  const uint64_t file_bytes = static_cast<uint64_t>(RecordCount() * record_length_);
  const uint64_t file_pages = (file_bytes + kCachePage - 1) / kCachePage;
  size_t slots = std::max<size_t>(1, std::min<uint64_t>(bytes / kCachePage, file_pages));
  cache_.assign(slots * kCachePage, std::byte{0});
  cache_page_.assign(slots, -1);
}

bool RecordFile::ReadCached(uint64_t offset, std::span<std::byte> out) {
  const uint64_t page = offset / kCachePage;
  if ((offset + out.size() - 1) / kCachePage != page) return false;  // spans two pages
  const size_t slot = static_cast<size_t>(page % cache_page_.size());
  std::byte* bytes = cache_.data() + slot * kCachePage;
  if (cache_page_[slot] != static_cast<int64_t>(page)) {
    Flush();  // the page must show what was written
    AwaitWrites();
    size_t done = 0;
    FileError error;
    std::span<std::byte> whole(bytes, kCachePage);
    if (!file_->ReadAt(page * kCachePage, whole, &done, &error)) {
      FailRead(ExitStatus::kWriteFailed, role_, path_ + where_, error.reason);
    }
    std::fill(whole.begin() + static_cast<std::ptrdiff_t>(done), whole.end(), fill_);
    cache_page_[slot] = static_cast<int64_t>(page);
  }
  std::memcpy(out.data(), bytes + offset % kCachePage, out.size());
  return true;
}

void RecordFile::DropCachedPages(uint64_t offset, size_t size) {
  if (cache_page_.empty() || size == 0) return;
  for (uint64_t page = offset / kCachePage; page <= (offset + size - 1) / kCachePage; ++page) {
    int64_t& held = cache_page_[static_cast<size_t>(page % cache_page_.size())];
    if (held == static_cast<int64_t>(page)) held = -1;
  }
}

void RecordFile::WriteBytes(uint64_t offset, std::span<const std::byte> data) {
  assert(file_);
  DropCachedPages(offset, data.size());
  if (data.size() > kMaxPending) {
    Flush();
    AwaitWrites();
    FileError error;
    if (!file_->WriteAt(offset, data, &error)) FailThisWrite(error);
    disk_size_ = std::max(disk_size_, offset + data.size());
    return;
  }
  std::span<std::byte> room = GatheredRoom(offset, data.size());
  if (!data.empty()) std::memcpy(room.data(), data.data(), data.size());
}

std::span<std::byte> RecordFile::RecordsToFill(int64_t first, int64_t count) {
  assert(file_ && count >= 0);
  const uint64_t offset = Offset(first);
  const size_t size = static_cast<size_t>(count) * static_cast<size_t>(record_length_);
  assert(size <= kMaxPending);
  DropCachedPages(offset, size);
  return GatheredRoom(offset, size);
}

std::span<std::byte> RecordFile::GatheredRoom(uint64_t offset, size_t size) {
  const uint64_t pending_end = pending_offset_ + pending_.size();
  if (!pending_.empty() && offset >= pending_offset_ && offset <= pending_end) {
    const auto at = static_cast<size_t>(offset - pending_offset_);
    if (at + size <= kMaxPending) {
      pending_.resize(std::max(pending_.size(), at + size));
      return std::span(pending_.data() + at, size);
    }
  }
  Flush();
  pending_offset_ = offset;
  // The whole room at once: growing it step by step would copy what is
  // gathered and touch fresh memory at every step.
  pending_.reserve(kMaxPending);
  pending_.resize(size);
  return std::span(pending_.data(), size);
}

int64_t RecordFile::RecordCount() {
  uint64_t size = disk_size_;
  if (!pending_.empty()) size = std::max(size, pending_offset_ + pending_.size());
  return static_cast<int64_t>((size + static_cast<uint64_t>(record_length_) - 1) /
                              static_cast<uint64_t>(record_length_));
}

void RecordFile::Flush() {
  if (pending_.empty()) return;
  FileError error;
  if (behind_) {
    if (behind_->Failed(&error)) FailThisWrite(error);
    disk_size_ = std::max(disk_size_, pending_offset_ + pending_.size());
    behind_->Hand(pending_offset_, pending_);
    return;
  }
  if (!file_->WriteAt(pending_offset_, pending_, &error)) FailThisWrite(error);
  disk_size_ = std::max(disk_size_, pending_offset_ + pending_.size());
  pending_.clear();
}

void RecordFile::WriteBehind() {
  if (behind_) return;
  try {
    behind_ = std::make_unique<Behind>(*file_);
  } catch (const std::system_error&) {
    // No thread to be had: the writes stay on the owner's thread.
  }
}

void RecordFile::AwaitWrites() {
  if (!behind_) return;
  FileError error;
  if (!behind_->Wait(&error)) FailThisWrite(error);
}

void RecordFile::ReportFailuresAfter(RecordFile* earlier) { earlier_ = earlier; }

void RecordFile::FailThisWrite(const FileError& error) {
  pending_.clear();  // what is gathered after a failed write is never written
  // The writes handed to the earlier file's thread came before this one: a
  // failure among them is the first.
  if (earlier_ != nullptr) earlier_->AwaitWrites();
  FailWrite(role_, path_ + where_, error.reason);
}

bool RecordFile::SyncHandedOver(FileError* error) {
  if (behind_ && !behind_->Wait(error)) return false;
  return file_->SyncData(error);
}

void RecordFile::Sync() {
  Flush();
  AwaitWrites();
  FileError error;
  if (!file_->Sync(&error)) FailThisWrite(error);
}

void RecordFile::StartWriting() { file_->StartWriting(0, disk_size_); }

void RecordFile::Close() {
  if (!file_) return;
  Flush();
  AwaitWrites();
  behind_.reset();
  file_.reset();
}

}  // namespace morvex
