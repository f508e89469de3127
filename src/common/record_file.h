// Files of fixed-length records addressed by record number, binary or text.
//
// Record r (numbered from 1) occupies bytes (r-1)*L to r*L-1 of a file with
// record length L. Nothing is ever truncated: records beyond those written
// keep their bytes. A write shorter than a record fills the rest with the
// file's fill byte (zero for binary records, a blank for text records), and a
// text record file holds exactly L characters per record with no line end.
//
// Writes are gathered in memory while they follow each other (or overwrite
// what is gathered) and reach the system in large pieces; Flush() hands them
// over, Sync() also asks for the disk. A failed write ends the program with
// status 5 naming the file; so does a failed read.
#ifndef MORVEX_COMMON_RECORD_FILE_H_
#define MORVEX_COMMON_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file.h"

namespace morvex {

// An allocator whose vectors grow without setting the elements they add.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

class RecordFile {
 public:
  static constexpr std::byte kBinaryFill{0};
  static constexpr std::byte kTextFill{' '};

  // `role` and `path` name the file in reports ("VLE PackedDataFile").
  RecordFile(std::string role, std::string path, std::unique_ptr<File> file, int64_t record_length,
             std::byte fill);
  // Hands gathered writes to the system as far as it can; Close() is the call
  // that reports a failure.
  ~RecordFile();

  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& role() const { return role_; }
  const std::string& path() const { return path_; }
  // What the reports of a failed read or write add after the path, as
  // " (MORVEX.NAM LINE 13)": where the path comes from.
  void set_where(std::string where) { where_ = std::move(where); }
  const std::string& where() const { return where_; }
  int64_t record_length() const { return record_length_; }

  // Reads record `number` into `out` (REQUIRES: out.size() == record_length()).
  // Returns false, leaving `out` alone, when the record starts at or beyond
  // the end of the file; a last record cut short reads its missing bytes as
  // the fill byte.
  bool ReadRecord(int64_t number, std::span<std::byte> out);
  // Reads whole records from `first` on into `out` (REQUIRES: its size is a
  // multiple of record_length()) in one read, as far as the file holds them
  // whole; returns the records read. A reader that takes many records in
  // order reads them so, without a copy through the read cache.
  int64_t ReadWholeRecords(int64_t first, std::span<std::byte> out);
  // Writes record `number` (REQUIRES: data.size() <= record_length()).
  void WriteRecord(int64_t number, std::span<const std::byte> data);
  void WriteRecord(int64_t number, std::string_view text);
  // Writes consecutive whole records from `first` on
  // (REQUIRES: data.size() is a multiple of record_length()).
  void WriteRecords(int64_t first, std::span<const std::byte> data);
  // Room among the gathered writes for `count` whole records from `first`
  // on, for the caller to fill, every byte of it, before the next call on
  // the file: the records are then written as WriteRecords writes them,
  // without being copied in from a buffer of their own.
  // REQUIRES: count * record_length() is at most kMostRoomBytes.
  std::span<std::byte> RecordsToFill(int64_t first, int64_t count);
  static constexpr size_t kMostRoomBytes = size_t{1} << 20;

  // Keeps up to `bytes` of the file (no more than it holds now) in memory,
  // in pages read whole, so that reading many records by number does not
  // cost a system call each. Pages are dropped when a write reaches them.
  // Meant for a file that is written first and then read by record number.
  void CacheReads(size_t bytes);
  // Lets the read cache go, with its memory; reads go to the file again
  // until CacheReads is called anew.
  void DropReadCache();

  // Records that start before the end of the file (gathered writes included).
  int64_t RecordCount();

  void Flush();
  // Waits until what Flush() has handed over has reached the system (a
  // file that writes behind its owner, common/background_file.h, writes it
  // meanwhile); a write that failed there ends the program, as a failed
  // write does. A read, Sync() and Close() wait so too.
  void AwaitWrites();
  // The owner writes this file after handing writes to `earlier` (null:
  // none), which may write them behind: a failed write of this file, or of
  // `earlier` handed before it, is reported as the first failure in that
  // order.
  void ReportFailuresAfter(RecordFile* earlier);
  void Sync();
  // Asks the system to start putting on the disk what Flush() has handed to
  // it so far, without waiting, so that the Sync() after it, and those of
  // the files started with it, wait for less. A hint only: nothing is
  // written or reported here.
  void StartWriting();
  // Puts on the disk what Flush() has handed to the system so far, leaving
  // the gathered writes alone (File::SyncData, which a file written behind
  // makes once what was handed to it before this call is written). The
  // one call that may be made from another thread while the file's owner
  // goes on using it; it fails with the system's reason in *error (also
  // that of a failed write behind) rather than ending the
  // program.
  bool SyncHandedOver(FileError* error);
  // Flushes and lets the file go. The file must not be used afterwards.
  void Close();

 private:
  void WriteBytes(uint64_t offset, std::span<const std::byte> data);
  // Room for `size` bytes at `offset` among the gathered writes, joined to
  // them where it follows or overlaps them, after handing them over where it
  // does not. REQUIRES: size <= the most gathered at once.
  std::span<std::byte> GatheredRoom(uint64_t offset, size_t size);
  // Ends the program for a failed write (or sync) of this file, unless a
  // write of `earlier_` before it failed.
  [[noreturn]] void FailThisWrite(const FileError& error);
  // Reads `out` at `offset` through the read cache; false when it spans two
  // pages (the caller reads it directly).
  bool ReadCached(uint64_t offset, std::span<std::byte> out);
  void DropCachedPages(uint64_t offset, size_t size);
  uint64_t Offset(int64_t number) const;

  std::string role_;
  std::string path_;
  std::string where_;
  std::unique_ptr<File> file_;
  int64_t record_length_;
  std::byte fill_;
  uint64_t disk_size_ = 0;  // size of the file as the system has it
  // Gathered writes: bytes for [pending_offset_, pending_offset_ + size).
  uint64_t pending_offset_ = 0;
  // Grown without zeroing: every byte added is written right after.
  std::vector<std::byte, UnsetAllocator<std::byte>> pending_;
  std::vector<std::byte> scratch_;  // one record, for short writes
  RecordFile* earlier_ = nullptr;   // see ReportFailuresAfter
  // Read cache: page p of the file (kCachePage bytes) is at cache_[p %
  // slots] when cache_page_ of that slot holds p.
  std::vector<std::byte> cache_;
  std::vector<int64_t> cache_page_;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_RECORD_FILE_H_
