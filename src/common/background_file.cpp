#include "common/background_file.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "common/mutex.h"

namespace morvex {
namespace {

// Pieces read ahead of the reader and not yet taken, at most, and their size.
constexpr size_t kAheadPieces = 4;
constexpr size_t kAheadPieceBytes = size_t{1} << 20;

// Pieces written and not yet handed to the file, at most: the writer waits
// beyond them, so that the memory stays bounded.
constexpr size_t kMostHanded = 2;

// The background work of a decorator: one of its functions, run as a job
// of the pool.
template <typename Decorator, void (Decorator::*kWork)()>
class FileJob final : public PoolJob {
 public:
  explicit FileJob(Decorator& file) : file_(file) {}
  void Run(int /*worker*/) override { (file_.*kWork)(); }

 private:
  Decorator& file_;
};

// The calls a decorator leaves to the file it decorates.
class FileDecorator : public File {
 public:
  explicit FileDecorator(std::unique_ptr<File> file) : file_(std::move(file)) {}

 protected:
  const std::unique_ptr<File> file_;
};

// Reads the file from the offset of a read on, piece by piece, ahead of its
// reader. The last piece is the end of the file (no bytes) or a failed read.
class ReadAhead final : public FileDecorator {
 public:
  ReadAhead(ThreadPool& pool, std::unique_ptr<File> file)
      : FileDecorator(std::move(file)), pool_(pool) {}
  ~ReadAhead() override {
    MutexLock lock(mutex_);
    StopJob();
  }

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    MutexLock lock(mutex_);
    if (!started_ || offset != taken_offset_) {
      StopJob();
      pieces_.clear();
      ended_ = false;
      started_ = true;
      read_offset_ = taken_offset_ = offset;
    }
    size_t copied = 0;
    while (copied < out.size()) {
      while (pieces_.empty()) {
        if (NeedsJob()) HandJob();
        if (pieces_.empty()) ready_.Wait(mutex_);
      }
      // The job only adds pieces behind this one; a deque keeps it in place.
      Piece& piece = pieces_.front();
      if (piece.failed) {
        if (copied > 0) break;  // the failure is the next read's
        *error = piece.error;
        return false;
      }
      const size_t count = std::min(out.size() - copied, piece.size - piece.taken);
      if (count == 0) break;  // the end of the file, for every later read too
      lock.Unlock();
      std::memcpy(out.data() + copied, piece.bytes.get() + piece.taken, count);
      lock.Lock();
      piece.taken += count;
      copied += count;
      if (piece.taken == piece.size) {
        spare_ = std::move(piece.bytes);
        pieces_.pop_front();
        if (NeedsJob()) HandJob();
      }
    }
    taken_offset_ += copied;
    *done = copied;
    return true;
  }
  bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) override {
    return file_->WriteAt(offset, data, error);
  }
  bool Size(uint64_t* size, FileError* error) override { return file_->Size(size, error); }
  bool Truncate(uint64_t size, FileError* error) override { return file_->Truncate(size, error); }
  bool Sync(FileError* error) override { return file_->Sync(error); }

 private:
  struct Piece {
    std::unique_ptr<std::byte[]> bytes;
    size_t size = 0;
    size_t taken = 0;
    bool failed = false;
    FileError error;
  };

  bool NeedsJob() const REQUIRES(mutex_) {
    return !running_ && !ended_ && !stop_ && pieces_.size() < kAheadPieces;
  }
  // Hands the job to the pool; the mutex is let go meanwhile, as a pool
  // that has no thread runs the job right here.
  void HandJob() REQUIRES(mutex_) {
    running_ = true;
    mutex_.Unlock();
    pool_.Wait(job_);  // its last run may still be ending
    pool_.SubmitIo(job_);
    mutex_.Lock();
  }
  // Waits until the job has ended; afterwards it may be handed over anew.
  void StopJob() REQUIRES(mutex_) {
    stop_ = true;
    while (running_) ended_or_room_.Wait(mutex_);
    stop_ = false;
    pool_.Wait(job_);
  }

  void ReadWhileRoom() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    for (;;) {
      if (stop_ || ended_ || pieces_.size() >= kAheadPieces) {
        running_ = false;
        ended_or_room_.SignalAll();
        return;
      }
      Piece piece;
      piece.bytes = std::move(spare_);
      const uint64_t offset = read_offset_;
      lock.Unlock();
      if (!piece.bytes) piece.bytes.reset(new std::byte[kAheadPieceBytes]);
      piece.failed = !file_->ReadAt(offset, std::span(piece.bytes.get(), kAheadPieceBytes),
                                    &piece.size, &piece.error);
      lock.Lock();
      read_offset_ += piece.size;
      ended_ = piece.failed || piece.size == 0;
      pieces_.push_back(std::move(piece));
      ready_.SignalAll();
    }
  }

  ThreadPool& pool_;
  FileJob<ReadAhead, &ReadAhead::ReadWhileRoom> job_{*this};
  Mutex mutex_;
  CondVar ready_;          // the reader: a piece was read
  CondVar ended_or_room_;  // the job ended
  std::deque<Piece> pieces_ GUARDED_BY(mutex_);
  std::unique_ptr<std::byte[]> spare_ GUARDED_BY(mutex_);  // a piece's buffer, taken
  uint64_t read_offset_ GUARDED_BY(mutex_) = 0;            // of the next piece
  uint64_t taken_offset_ GUARDED_BY(mutex_) = 0;           // where the next read is expected
  bool started_ GUARDED_BY(mutex_) = false;
  bool running_ GUARDED_BY(mutex_) = false;  // the job is with the pool
  bool ended_ GUARDED_BY(mutex_) = false;    // the last piece is read
  bool stop_ GUARDED_BY(mutex_) = false;
};

// Writes the pieces written to it, in order, as jobs of the pool. Once a
// write fails, the pieces after it are dropped unwritten.
class WriteBehind final : public FileDecorator {
 public:
  WriteBehind(ThreadPool& pool, std::unique_ptr<File> file)
      : FileDecorator(std::move(file)), pool_(pool) {}
  // Writes what is handed, then lets the job go.
  ~WriteBehind() override {
    FileError error;
    WaitForWrites(&error);
    pool_.Wait(job_);
  }

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    return WaitForWrites(error) && file_->ReadAt(offset, out, done, error);
  }
  bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) override {
    MutexLock lock(mutex_);
    while (!failed_ && queue_.size() >= kMostHanded) written_.Wait(mutex_);
    if (failed_) {
      *error = error_;
      return false;
    }
    Piece piece;
    piece.offset = offset;
    if (!spare_.empty()) {
      piece.bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.Unlock();
    piece.bytes.assign(data.begin(), data.end());
    lock.Lock();
    queue_.push_back(std::move(piece));
    ++handed_;
    const bool hand_job = !running_;
    running_ = true;
    lock.Unlock();
    if (hand_job) {
      pool_.Wait(job_);  // its last run may still be ending
      pool_.SubmitIo(job_);
    }
    return true;
  }
  bool Size(uint64_t* size, FileError* error) override {
    return WaitForWrites(error) && file_->Size(size, error);
  }
  bool Truncate(uint64_t size, FileError* error) override {
    return WaitForWrites(error) && file_->Truncate(size, error);
  }
  bool Sync(FileError* error) override { return WaitForWrites(error) && file_->Sync(error); }
  bool SyncData(FileError* error) override {
    return WaitForWrites(error) && file_->SyncData(error);
  }
  void StartWriting(uint64_t offset, uint64_t size) override { file_->StartWriting(offset, size); }
  bool AwaitWrites(FileError* error) override { return WaitForWrites(error); }

 private:
  struct Piece {
    uint64_t offset = 0;
    std::vector<std::byte> bytes;
  };

  // Waits until the pieces written before the call have reached the file;
  // false, with the system's reason, when a write failed.
  bool WaitForWrites(FileError* error) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    const uint64_t handed = handed_;
    while (written_count_ < handed) written_.Wait(mutex_);
    if (!failed_) return true;
    *error = error_;
    return false;
  }

  void WriteWhileHanded() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    while (!queue_.empty()) {
      // A deque keeps the front in place while the writer adds pieces.
      Piece& piece = queue_.front();
      const bool write = !failed_;
      lock.Unlock();
      FileError error;
      const bool done = !write || file_->WriteAt(piece.offset, piece.bytes, &error);
      // The disk starts on the piece now, so that the commit's sync, and the
      // last one, wait for little more than the newest pieces.
      if (write && done) file_->StartWriting(piece.offset, piece.bytes.size());
      lock.Lock();
      if (!done) {
        failed_ = true;
        error_ = std::move(error);
      }
      if (spare_.size() < kMostHanded) spare_.push_back(std::move(piece.bytes));
      queue_.pop_front();
      ++written_count_;
      written_.SignalAll();
    }
    running_ = false;
  }

  ThreadPool& pool_;
  FileJob<WriteBehind, &WriteBehind::WriteWhileHanded> job_{*this};
  Mutex mutex_;
  CondVar written_;  // a piece left the queue
  std::deque<Piece> queue_ GUARDED_BY(mutex_);
  // Buffers written, for the writer to copy into again.
  std::vector<std::vector<std::byte>> spare_ GUARDED_BY(mutex_);
  uint64_t handed_ GUARDED_BY(mutex_) = 0;         // pieces written to it so far
  uint64_t written_count_ GUARDED_BY(mutex_) = 0;  // pieces written (or dropped after a failure)
  bool running_ GUARDED_BY(mutex_) = false;        // the job is with the pool
  bool failed_ GUARDED_BY(mutex_) = false;
  FileError error_ GUARDED_BY(mutex_);
};

}  // namespace

std::unique_ptr<File> ReadAheadFile(ThreadPool& pool, std::unique_ptr<File> file) {
  return std::make_unique<ReadAhead>(pool, std::move(file));
}

std::unique_ptr<File> WriteBehindFile(ThreadPool& pool, std::unique_ptr<File> file) {
  return std::make_unique<WriteBehind>(pool, std::move(file));
}

}  // namespace morvex
