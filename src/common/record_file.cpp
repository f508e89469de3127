/*
 * Turns record numbers into byte offsets and moves bytes between the caller, one contiguous run of
 * gathered writes, an optional page cache and the file. Writes drop the cached pages they touch,
 * then join the run or, above 1 MiB, go straight to the file after the run is flushed. Reads flush
 * the run when it holds bytes they need, then take a cached page or read the file. disk_size_
 * grows when bytes are handed over, which can be before a file written behind has them, so reads
 * of the file wait for those writes first.
 */
#include "common/record_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/failure.h"

namespace morvex {
namespace {

// Gathered writes beyond this size go to the system before more are taken.
constexpr size_t kMaxPending = RecordFile::kMostRoomBytes;
// Bytes of one page of the read cache.
constexpr uint64_t kCachePage = 64 << 10;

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
  FileError error;
  // The size is asked for once; from here on disk_size_ is kept up by the writes made through this
  // object.
  if (!file_->Size(&disk_size_, &error))
    FailRead(ExitStatus::kWriteFailed, role_, path_ + where_, error.reason);
}

// Calls the file directly instead of Flush(), whose failure path throws, and a destructor may
// already be running during such an unwinding. After Close() file_ is null and nothing is left to
// do.
RecordFile::~RecordFile() {
  if (!file_ || pending_.empty()) return;
  FileError error;
  // Nothing after a failed write is written.
  if (file_->AwaitWrites(&error)) file_->WriteAt(pending_offset_, pending_, &error);
}

uint64_t RecordFile::Offset(int64_t number) const {
  assert(number >= 1);
  return static_cast<uint64_t>(number - 1) * static_cast<uint64_t>(record_length_);
}

bool RecordFile::ReadRecord(int64_t number, std::span<std::byte> out) {
  assert(out.size() == static_cast<size_t>(record_length_));
  uint64_t offset = Offset(number);
  uint64_t pending_end = pending_offset_ + pending_.size();
  // Only an overlap forces the flush; a read elsewhere leaves the run gathering. With a run over
  // bytes 4096 to 8191, a record at 2048 of length 2048 ends at 4096 and does not touch it.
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
  // Rounds down to whole records: 14 bytes of length 4 give 12, so reading from record 2 yields at
  // most 2 records and from record 4 none, though ReadRecord would return record 4 padded.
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
  // The short record is padded in scratch_ because WriteBytes takes one contiguous piece; the old
  // tail of the record is overwritten with the fill byte.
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
  // At least one slot, since the slot is found by a modulo. For 3000 records of 65 bytes, 195000
  // bytes round up to 3 pages, so a budget of 256 KiB (4 pages) gives 3 slots.
  size_t slots = std::max<size_t>(1, std::min<uint64_t>(bytes / kCachePage, file_pages));
  cache_.assign(slots * kCachePage, std::byte{0});
  cache_page_.assign(slots, -1);
}

void RecordFile::DropReadCache() {
  std::vector<std::byte>().swap(cache_);
  std::vector<int64_t>().swap(cache_page_);
}

bool RecordFile::ReadCached(uint64_t offset, std::span<std::byte> out) {
  const uint64_t page = offset / kCachePage;
  // With length 65, record 1009 covers bytes 65520 to 65584, in pages 0 and 1, and is left to the
  // direct read.
  if ((offset + out.size() - 1) / kCachePage != page) return false;  // spans two pages
  const size_t slot = static_cast<size_t>(page % cache_page_.size());
  std::byte* bytes = cache_.data() + slot * kCachePage;
  // A page held here never overlaps the gathered run: loading one empties the run first, and later
  // writes drop the pages they reach. A hit therefore needs no flush.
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
  // A size of zero must leave here, or offset + size - 1 would wrap around at offset 0.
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
    // The run goes out first so that, where the two overlap, the newer bytes land last.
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
  // Dropped before the caller has filled the room, which is early enough because a read that
  // reloads the page flushes the run first.
  DropCachedPages(offset, size);
  return GatheredRoom(offset, size);
}

std::span<std::byte> RecordFile::GatheredRoom(uint64_t offset, size_t size) {
  const uint64_t pending_end = pending_offset_ + pending_.size();
  // An offset equal to pending_end counts as joining, which is how consecutive records gather.
  // With length 2048, 512 records fill the run exactly; the next one fails the size test below and
  // starts a new run.
  if (!pending_.empty() && offset >= pending_offset_ && offset <= pending_end) {
    const auto at = static_cast<size_t>(offset - pending_offset_);
    if (at + size <= kMaxPending) {
      // The maximum keeps a rewrite inside the run from cutting off what follows it: 2048 bytes at
      // position 0 of a 6144-byte run leave its size at 6144.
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
  // Rounds up, so a record cut short counts: 14 bytes of length 4 are 4 records.
  return static_cast<int64_t>((size + static_cast<uint64_t>(record_length_) - 1) /
                              static_cast<uint64_t>(record_length_));
}

void RecordFile::Flush() {
  if (pending_.empty()) return;
  FileError error;
  if (!file_->WriteAt(pending_offset_, pending_, &error)) FailThisWrite(error);
  disk_size_ = std::max(disk_size_, pending_offset_ + pending_.size());
  pending_.clear();
}

void RecordFile::AwaitWrites() {
  FileError error;
  if (!file_->AwaitWrites(&error)) FailThisWrite(error);
}

void RecordFile::ReportFailuresAfter(RecordFile* earlier) { earlier_ = earlier; }

void RecordFile::FailThisWrite(const FileError& error) {
  // Emptying the run also makes the destructor return early when the exception unwinds.
  pending_.clear();  // what is gathered after a failed write is never written
  // The writes handed to the earlier file's thread came before this one: a
  // failure among them is the first.
  if (earlier_ != nullptr) earlier_->AwaitWrites();
  // Reached only if the wait above found no failure, as that call would have ended the program
  // with the earlier file's name.
  FailWrite(role_, path_ + where_, error.reason);
}

// Touches neither the run nor disk_size_, which the owner may be changing on its own thread. It
// does use file_, so it must not overlap with Close().
bool RecordFile::SyncHandedOver(FileError* error) { return file_->SyncData(error); }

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
  file_.reset();
}

}  // namespace morvex
