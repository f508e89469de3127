// An in-memory file system for tests: files are byte strings by path, and
// the k-th write (counted over all files) can be made to fail, as a full or
// failing disk would. It can also record every write and sync in the order
// they happen, so that a test can put together what a power cut at any
// moment would leave on a disk. Syncs may come from another thread than the
// writes (File::SyncData); the record keeps them in one order.
#ifndef MORVEX_COMMON_MEM_FILE_SYSTEM_H_
#define MORVEX_COMMON_MEM_FILE_SYSTEM_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/mutex.h"

namespace morvex {

// One change of a file as the system was asked for it.
struct MemFileEvent {
  enum class Kind {
    kWrite,     // `bytes` at `offset`
    kTruncate,  // to `offset` bytes
    kSync,      // everything asked for before this is on the disk
  };
  Kind kind;
  std::string path;
  uint64_t offset = 0;
  std::string bytes;
};

class MemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override;
  // A file's identity is its bytes' place in memory: a path linked to
  // another shares it.
  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override;
  // A lock of this file system is a mark on the file's bytes; a file that
  // another run's lock is put on (HoldLock) refuses every claim.
  std::unique_ptr<FileLock> Lock(const std::string& path, bool create, bool* created,
                                 LockRefusal* refusal) override;
  bool LockHeld(const std::string& path, int64_t* holder) override;
  // A rename moves the bytes to the new path (a lock on them goes along);
  // a file removed is gone from every path but those linked to it.
  bool RenameOver(const std::string& from, const std::string& to, FileError* error) override;
  bool RemoveFile(const std::string& path, FileError* error) override;

  // The file's bytes as a string; files that do not exist read as "".
  std::string Contents(const std::string& path) const;
  void SetContents(const std::string& path, std::string bytes);
  bool Exists(const std::string& path) const { return files_.count(path) != 0; }
  void Remove(const std::string& path) { files_.erase(path); }
  // Makes `alias` a second path of the existing file `path`, as a hard or
  // symbolic link would.
  void Link(const std::string& alias, const std::string& path) { files_[alias] = files_.at(path); }
  // Every file's bytes by path.
  std::map<std::string, std::string> AllContents() const;

  // Writes (WriteAt and Truncate calls) made so far, over all files.
  int writes() const EXCLUDES(*mutex_) {
    MutexLock lock(*mutex_);
    return writes_;
  }
  // Makes write number `k` (1-based, counted from now on) and every write
  // after it fail; 0 turns failing off.
  void FailFromWrite(int k) EXCLUDES(*mutex_) {
    MutexLock lock(*mutex_);
    fail_from_ = k == 0 ? 0 : writes_ + k;
  }
  // Makes every sync fail (true) or succeed again (false).
  void FailSyncs(bool fail) { fail_syncs_ = fail; }
  // Makes every SyncData call take this long, as a disk would.
  void DelaySyncs(std::chrono::microseconds delay) { sync_delay_ = delay; }
  // Puts the lock of another run, process `holder` (0: not told), on the
  // existing file `path`.
  void HoldLock(const std::string& path, int64_t holder) { locks_[files_.at(path).get()] = holder; }
  // Whether any lock is on the file `path`.
  bool Locked(const std::string& path) const {
    auto found = files_.find(path);
    return found != files_.end() && locks_.count(found->second.get()) != 0;
  }
  // Makes `path` impossible to open.
  void Forbid(const std::string& path) { forbidden_[path] = true; }

  // Starts recording every write, truncation and sync from now on (dropping
  // what was recorded before), and stops it.
  void StartRecording();
  void StopRecording() EXCLUDES(*mutex_) {
    MutexLock lock(*mutex_);
    recording_ = false;
  }
  // Read once the writing is over (no lock is held while the record is read).
  const std::vector<MemFileEvent>& events() const NO_THREAD_SAFETY_ANALYSIS { return events_; }

 private:
  friend class MemFile;
  friend class MemLock;
  bool CountWrite(FileError* error) REQUIRES(*mutex_);
  void Note(MemFileEvent event) EXCLUDES(*mutex_);

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<std::string, bool> forbidden_;
  std::map<const std::string*, int64_t> locks_;  // by the file's bytes: the holder
  bool fail_syncs_ = false;
  std::chrono::microseconds sync_delay_{0};
  // Guards what the threads of a build share: the count of writes and the
  // record. Held by pointer so that a test can assign a fresh file system.
  std::unique_ptr<Mutex> mutex_ = std::make_unique<Mutex>();
  int writes_ GUARDED_BY(*mutex_) = 0;
  int fail_from_ GUARDED_BY(*mutex_) = 0;
  bool recording_ GUARDED_BY(*mutex_) = false;
  std::vector<MemFileEvent> events_ GUARDED_BY(*mutex_);
};

}  // namespace morvex

#endif  // MORVEX_COMMON_MEM_FILE_SYSTEM_H_
