// The real file system on POSIX systems. Files are always opened in binary
// mode; line ends are the business of the text layers above. Paths are
// handed to the system as written. CMake builds this file or
// platform_file_windows.cpp, never both.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/file.h"

namespace morvex {
namespace {

// Opens files by path and wraps each descriptor in an object that reads and writes at explicit
// offsets, so no call depends on a shared file position and one thread can sync while another
// writes. Reads and writes loop until the whole span is moved, the file ends or the system
// refuses. A failure comes back as false or null, with errno turned into a FileError before
// another call can change it. Written bytes are sure to be on the disk only after Sync or SyncData
// succeeds.
class PlatformFile final : public File {
 public:
  explicit PlatformFile(int fd) : fd_(fd) {}
  // Closing does not sync, so a caller that must know its bytes reached the disk syncs first.
  ~PlatformFile() override { ::close(fd_); }

  // Reaching the end of the file is a success with a short count: 100 bytes asked for at offset 60
  // of an 80-byte file give true and *done = 20.
  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    *done = 0;
    while (*done < out.size()) {
      ssize_t got =
          ::pread(fd_, out.data() + *done, out.size() - *done, static_cast<off_t>(offset + *done));
      if (got < 0) {
        if (errno == EINTR) continue;
        *error = ErrnoError(errno);
        return false;
      }
      if (got == 0) break;
      *done += static_cast<size_t>(got);
    }
    return true;
  }

  // On failure the pieces already written stay in the file.
  bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) override {
    size_t written = 0;
    while (written < data.size()) {
      ssize_t put = ::pwrite(fd_, data.data() + written, data.size() - written,
                             static_cast<off_t>(offset + written));
      if (put < 0) {
        if (errno == EINTR) continue;
        *error = ErrnoError(errno);
        return false;
      }
      // A zero return sets no errno, and trying again might never end, so it is reported as a full
      // disk.
      if (put == 0) {
        *error = ErrnoError(ENOSPC);
        return false;
      }
      written += static_cast<size_t>(put);
    }
    return true;
  }

  bool Size(uint64_t* size, FileError* error) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
  }

  bool Truncate(uint64_t size, FileError* error) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    return true;
  }

  bool Sync(FileError* error) override {
    if (::fsync(fd_) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    return true;
  }

  // Leaves out metadata that reading the data back does not need, such as the modification time; a
  // changed file size is still written.
  bool SyncData(FileError* error) override {
    if (::fdatasync(fd_) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    return true;
  }

  // Starts the write-out without making the data durable. On Linux a size of 0 means up to the end
  // of the file.
  void StartWriting(uint64_t offset, uint64_t size) override {
#ifdef SYNC_FILE_RANGE_WRITE
    // A failure here is met again by the sync that follows.
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)size;
#endif
  }

 private:
  int fd_;
};

// The byte a run's claim on a bank file locks: far beyond any data, so
// that no read or write of the file ever meets it.
constexpr off_t kLockOffset = off_t{1} << 62;

FileType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISFIFO(mode)) return FileType::kFifo;
  if (S_ISCHR(mode)) return FileType::kCharacterDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  return FileType::kOther;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

#ifdef F_OFD_SETLK
// Linux: a lock of the open file description, which the system lets go when
// the description is closed (also by the end of the process), and which no
// other open or close of the same file in this process touches.
struct flock LockRequest(short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = kLockOffset;
  request.l_len = 1;
  return request;
}

bool TakeLock(int fd) {
  struct flock request = LockRequest(F_WRLCK);
  return ::fcntl(fd, F_OFD_SETLK, &request) == 0;
}

bool LockTaken(int fd) {
  struct flock request = LockRequest(F_RDLCK);
  return ::fcntl(fd, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}

// The system does not say whose lock of an open file description it is; the
// file descriptions of each process list their locks in /proc/<pid>/fdinfo,
// so the holder is found there (0 when it is not: another user's process).
int64_t LockHolder(const struct stat& info) {
  char key[64];
  std::snprintf(key, sizeof key, " %02x:%02x:%llu %lld ", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino), static_cast<long long>(kLockOffset));
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_error;
    for (const auto& fd :
         std::filesystem::directory_iterator(process.path() / "fdinfo", fd_error)) {
      std::ifstream text(fd.path());
      std::string line;
      while (std::getline(text, line)) {
        if (line.find("OFDLCK") != std::string::npos && line.find("WRITE") != std::string::npos &&
            line.find(key) != std::string::npos) {
          return std::stoll(name);
        }
      }
    }
  }
  return 0;
}
#else
// Elsewhere: a lock of the whole file that belongs to its open file and ends
// with it.
bool TakeLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool LockTaken(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

int64_t LockHolder(const struct stat&) { return 0; }
#endif

class PlatformLock final : public FileLock {
 public:
  PlatformLock(int fd, std::string path, FileIdentity identity)
      : fd_(fd), path_(std::move(path)), identity_(identity) {}
  ~PlatformLock() override { ::close(fd_); }

  const FileIdentity& identity() const override { return identity_; }
  // Removed while the lock is still held: a run that opened the file
  // meanwhile finds it gone once it holds the lock, and claims the path anew.
  void RemoveFile() override { ::unlink(path_.c_str()); }

 private:
  int fd_;
  std::string path_;
  FileIdentity identity_;
};

int OpenFlags(OpenStatus status, Access access) {
  int flags = O_CLOEXEC | (access == Access::kRead ? O_RDONLY : O_RDWR);
  // O_EXCL makes the open fail if the path already exists.
  if (status == OpenStatus::kNew) flags |= O_CREAT | O_EXCL;
  if (status == OpenStatus::kUnknown) flags |= O_CREAT;
  return flags;
}

class PlatformFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override {
    int fd;
    do {
      fd = ::open(path.c_str(), OpenFlags(status, access), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = ErrnoError(errno);
      return nullptr;
    }
    return std::make_unique<PlatformFile>(fd);
  }

  // The device and inode of the file a path leads to.
  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    *identity = IdentityOf(info);
    return true;
  }

  FileType TypeOf(const std::string& path) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FileType::kMissing;
    return TypeOfMode(info.st_mode);
  }

  std::string Resolve(const std::string& path) override {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return NormalisePath(path);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return NormalisePath((error ? absolute : resolved).string());
  }

  std::unique_ptr<FileLock> Lock(const std::string& path, bool create, bool* created,
                                 LockRefusal* refusal) override {
    *created = false;
    for (;;) {
      // O_NONBLOCK: a FIFO put in the file's place is not waited for.
      int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
      bool made = false;
      if (fd < 0 && errno == ENOENT && create) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) continue;  // another run made it first
        made = fd >= 0;
      }
      if (fd < 0) {
        *refusal = {false, 0, ErrnoError(errno)};
        return nullptr;
      }
      struct stat locked;
      if (::fstat(fd, &locked) != 0) {
        *refusal = {false, 0, ErrnoError(errno)};
        ::close(fd);
        return nullptr;
      }
      if (!TakeLock(fd)) {
        const int reason = errno;
        ::close(fd);
        if (reason == EAGAIN || reason == EACCES || reason == EWOULDBLOCK) {
          *refusal = {true, LockHolder(locked), {}};
        } else {
          *refusal = {false, 0, ErrnoError(reason)};
        }
        return nullptr;
      }
      // The run that held the lock before may have removed the file (one it
      // had created and not used): then the path leads elsewhere or nowhere.
      struct stat now;
      if (::stat(path.c_str(), &now) != 0 || IdentityOf(now) != IdentityOf(locked)) {
        ::close(fd);
        continue;
      }
      *created = made;
      return std::make_unique<PlatformLock>(fd, path, IdentityOf(locked));
    }
  }

  bool LockHeld(const std::string& path, int64_t* holder) override {
    *holder = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockTaken(fd);
    ::close(fd);
    if (held) *holder = LockHolder(info);
    return held;
  }

  bool RenameOver(const std::string& from, const std::string& to, FileError* error) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    // The new name on the disk too: the folder's entry is synced. A folder
    // that cannot be opened for it keeps the rename all the same.
    const std::filesystem::path folder = std::filesystem::path(to).parent_path();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    return true;
  }

  bool RemoveFile(const std::string& path, FileError* error) override {
    if (::unlink(path.c_str()) == 0) return true;
    *error = ErrnoError(errno);
    return false;
  }

  // lstat: a symbolic link is a name taken, wherever it leads.
  bool NameTaken(const std::string& path) override {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
  }
};

// ---------------------------------------------------------------------------
// Standard input, read once in order.

class StandardInput final : public File {
 public:
  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    *done = 0;
    if (offset != position_) {
      *error = ErrnoError(ESPIPE);
      return false;
    }
    while (*done < out.size()) {
      const ssize_t got = ::read(STDIN_FILENO, out.data() + *done, out.size() - *done);
      if (got < 0) {
        if (errno == EINTR) continue;
        *error = ErrnoError(errno);
        return false;
      }
      if (got == 0) break;
      *done += static_cast<size_t>(got);
    }
    position_ += *done;
    return true;
  }
  bool WriteAt(uint64_t, std::span<const std::byte>, FileError* error) override {
    *error = ErrnoError(EBADF);
    return false;
  }
  bool Size(uint64_t*, FileError* error) override {
    *error = ErrnoError(ESPIPE);
    return false;
  }
  bool Truncate(uint64_t, FileError* error) override {
    *error = ErrnoError(EBADF);
    return false;
  }
  bool Sync(FileError*) override { return true; }

 private:
  uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<File> StandardInputFile() { return std::make_unique<StandardInput>(); }

FileSystem& RealFileSystem() {
  static PlatformFileSystem file_system;
  return file_system;
}

std::string_view PlatformLineEnd() { return "\n"; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace morvex
