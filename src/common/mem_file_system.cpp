/*
 * Keeps a file system in memory: a map from path to a shared byte string, which open handles and
 * locks hold as well. Identity and locks hang on the byte string, not on the path, so both follow
 * a file through a rename, and a handle goes on reading its bytes after the path is removed or
 * replaced. Writes and truncations pass one shared count that can make them fail from a chosen one
 * on. While recording is on, those that succeed and the syncs are noted as events in the order
 * they took effect.
 */
#include "common/mem_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace morvex {

class MemFile final : public File {
 public:
  MemFile(MemFileSystem* owner, std::string path, std::shared_ptr<std::string> bytes, bool writable)
      : owner_(owner), path_(std::move(path)), bytes_(std::move(bytes)), writable_(writable) {}

  // A read at or past the end succeeds with *done 0, and one that runs over it is cut short: of 10
  // bytes, 5 asked for at offset 8 give 2.
  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError*) override {
    *done = 0;
    if (offset >= bytes_->size()) return true;
    *done = std::min(out.size(), static_cast<size_t>(bytes_->size() - offset));
    std::memcpy(out.data(), bytes_->data() + offset, *done);
    return true;
  }

  bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) override {
    if (!writable_) {
      *error = ErrnoError(EBADF);
      return false;
    }
    // Counted, changed and noted in one step, so that a write or sync from
    // another thread comes wholly before or after it.
    MutexLock lock(*owner_->mutex_);
    if (!owner_->CountWrite(error)) return false;
    // A write past the end fills the gap with zeros: 3 bytes at offset 10 of a 4-byte file make it
    // 13 long, with bytes 4 to 9 zero.
    if (bytes_->size() < offset + data.size()) bytes_->resize(offset + data.size(), '\0');
    std::memcpy(bytes_->data() + offset, data.data(), data.size());
    if (owner_->recording_) {
      owner_->events_.push_back(
          {MemFileEvent::Kind::kWrite, path_, offset,
           std::string(reinterpret_cast<const char*>(data.data()), data.size())});
    }
    return true;
  }

  bool Size(uint64_t* size, FileError*) override {
    *size = bytes_->size();
    return true;
  }

  // Counts as a write towards the failure limit, and lengthens the file with zeros when `size` is
  // past its end.
  bool Truncate(uint64_t size, FileError* error) override {
    MutexLock lock(*owner_->mutex_);
    if (!owner_->CountWrite(error)) return false;
    bytes_->resize(size, '\0');
    if (owner_->recording_) {
      owner_->events_.push_back({MemFileEvent::Kind::kTruncate, path_, size, ""});
    }
    return true;
  }

  bool Sync(FileError* error) override { return NoteSync(error); }

  bool SyncData(FileError* error) override {
    // The delay passes before the mutex is taken, so other threads can write meanwhile and their
    // events come before this sync.
    if (owner_->sync_delay_.count() > 0) std::this_thread::sleep_for(owner_->sync_delay_);
    return NoteSync(error);
  }

 private:
  // A sync that fails leaves no event, so the events hold only syncs that were reported as done.
  bool NoteSync(FileError* error) {
    if (owner_->fail_syncs_) {
      *error = ErrnoError(EIO);
      return false;
    }
    owner_->Note({MemFileEvent::Kind::kSync, path_, 0, ""});
    return true;
  }

  MemFileSystem* owner_;
  std::string path_;
  std::shared_ptr<std::string> bytes_;
  bool writable_;
};

// The caller holds the mutex. Failed calls count too, so the failure lasts: with fail_from_ 3, two
// writes pass and the third and all later ones report a full disk. 0 turns this off.
bool MemFileSystem::CountWrite(FileError* error) {
  ++writes_;
  if (fail_from_ != 0 && writes_ >= fail_from_) {
    *error = ErrnoError(ENOSPC);
    return false;
  }
  return true;
}

// Takes the mutex itself; WriteAt and Truncate, which already hold it, append their events
// directly instead.
void MemFileSystem::Note(MemFileEvent event) {
  MutexLock lock(*mutex_);
  if (recording_) events_.push_back(std::move(event));
}

void MemFileSystem::StartRecording() {
  MutexLock lock(*mutex_);
  events_.clear();
  recording_ = true;
}

std::unique_ptr<File> MemFileSystem::Open(const std::string& path, OpenStatus status, Access access,
                                          FileError* error) {
  // Checked before existence, so a forbidden path reports EACCES even where no file is there.
  if (forbidden_.count(path) != 0) {
    *error = ErrnoError(EACCES);
    return nullptr;
  }
  auto found = files_.find(path);
  if (found == files_.end()) {
    if (status == OpenStatus::kOld) {
      *error = ErrnoError(ENOENT);
      return nullptr;
    }
    found = files_.emplace(path, std::make_shared<std::string>()).first;
  } else if (status == OpenStatus::kNew) {
    *error = ErrnoError(EEXIST);
    return nullptr;
  }
  // The handle shares the bytes with the map and with other handles on the path, so a write
  // through one is seen by all. Existing contents are kept.
  return std::make_unique<MemFile>(this, path, found->second, access == Access::kReadWrite);
}

bool MemFileSystem::Identify(const std::string& path, FileIdentity* identity, FileError* error) {
  auto found = files_.find(path);
  if (found == files_.end()) {
    *error = ErrnoError(ENOENT);
    return false;
  }
  identity->device = 1;
  // The address of the bytes serves as the index: it stays the same across a rename and differs
  // between files that exist together.
  identity->index = reinterpret_cast<uintptr_t>(found->second.get());
  return true;
}

// This run's lock: the holder 0 on the file's bytes, taken off again when
// the lock goes.
class MemLock final : public FileLock {
 public:
  MemLock(MemFileSystem* owner, std::string path, std::shared_ptr<std::string> bytes,
          FileIdentity identity)
      : owner_(owner), path_(std::move(path)), bytes_(std::move(bytes)), identity_(identity) {
    owner_->locks_[bytes_.get()] = 0;
  }
  ~MemLock() override { owner_->locks_.erase(bytes_.get()); }

  const FileIdentity& identity() const override { return identity_; }
  void RemoveFile() override {
    auto found = owner_->files_.find(path_);
    // The path may name other bytes by now, after a rename over it or SetContents; that newer file
    // is left alone.
    if (found != owner_->files_.end() && found->second == bytes_) owner_->files_.erase(found);
  }

 private:
  MemFileSystem* owner_;
  std::string path_;
  // Keeps the bytes alive while locked, so that their address, the key in locks_, cannot pass to
  // another file.
  std::shared_ptr<std::string> bytes_;
  FileIdentity identity_;
};

std::unique_ptr<FileLock> MemFileSystem::Lock(const std::string& path, bool create, bool* created,
                                              LockRefusal* refusal) {
  *created = false;
  if (forbidden_.count(path) != 0) {
    *refusal = {false, 0, ErrnoError(EACCES)};
    return nullptr;
  }
  auto found = files_.find(path);
  if (found == files_.end()) {
    if (!create) {
      *refusal = {false, 0, ErrnoError(ENOENT)};
      return nullptr;
    }
    found = files_.emplace(path, std::make_shared<std::string>()).first;
    *created = true;
  }
  // Any entry refuses the lock, this run's own holder 0 included, so a second Lock on the same
  // file fails until the first is destroyed.
  auto held = locks_.find(found->second.get());
  if (held != locks_.end()) {
    *refusal = {true, held->second, {}};
    return nullptr;
  }
  FileIdentity identity;
  FileError error;
  Identify(path, &identity, &error);
  return std::make_unique<MemLock>(this, path, found->second, identity);
}

// *holder is 0 both for no lock and for this run's own, so only the return value tells them apart.
bool MemFileSystem::LockHeld(const std::string& path, int64_t* holder) {
  *holder = 0;
  auto found = files_.find(path);
  if (found == files_.end()) return false;
  auto held = locks_.find(found->second.get());
  if (held == locks_.end()) return false;
  *holder = held->second;
  return true;
}

bool MemFileSystem::RenameOver(const std::string& from, const std::string& to, FileError* error) {
  auto found = files_.find(from);
  if (found == files_.end() || forbidden_.count(to) != 0) {
    *error = ErrnoError(found == files_.end() ? ENOENT : EACCES);
    return false;
  }
  std::shared_ptr<std::string> bytes = found->second;
  // Erased before the target is set, with `bytes` holding the contents, so that renaming a file to
  // its own name keeps it.
  files_.erase(found);
  files_[to] = std::move(bytes);
  return true;
}

bool MemFileSystem::RemoveFile(const std::string& path, FileError* error) {
  if (files_.erase(path) == 0) {
    *error = ErrnoError(ENOENT);
    return false;
  }
  return true;
}

std::string MemFileSystem::Contents(const std::string& path) const {
  auto found = files_.find(path);
  return found == files_.end() ? std::string() : *found->second;
}

void MemFileSystem::SetContents(const std::string& path, std::string bytes) {
  // Puts in a new string instead of changing the old one: handles already open keep the earlier
  // bytes, and a lock on those does not cover the new file. Neither counted as a write nor
  // recorded.
  files_[path] = std::make_shared<std::string>(std::move(bytes));
}

std::map<std::string, std::string> MemFileSystem::AllContents() const {
  std::map<std::string, std::string> all;
  for (const auto& [path, bytes] : files_) all[path] = *bytes;
  return all;
}

}  // namespace morvex
