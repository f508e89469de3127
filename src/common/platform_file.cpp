// The real file system: POSIX calls on Linux, the C runtime's 64-bit calls on
// Windows. Files are always opened in binary mode; line ends are the business
// of the text layers above. Paths are handed to the system as written: on
// Windows through the narrow (code page) calls, so drive letters, backslashes
// and blanks inside a path mean what they mean to any Windows program.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "common/file.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvex {
namespace {

std::string SystemReason(int error_number) { return std::strerror(error_number); }

// The kind of an errno, from POSIX calls or the Windows C runtime.
FileErrorKind KindOfErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return FileErrorKind::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileErrorKind::kRefused;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return FileErrorKind::kNoSpace;
    case EFBIG:
      return FileErrorKind::kTooLarge;
    default:
      return FileErrorKind::kOther;
  }
}

FileError ErrnoError(int error_number) {
  return {KindOfErrno(error_number), SystemReason(error_number)};
}

// Puts a file's data on the disk from a thread of its own, so that a long
// build does not wait at its end for the disk to take every byte: the disk
// works while the build reads and packs. One flush at a time, and only after
// kStep new bytes; a flush that fails is reported by the file's next Sync,
// since the system tells a failed write-out only once. `flush` puts the file
// on the disk and returns 0 or the errno of its failure.
class BackgroundFlush {
 public:
  explicit BackgroundFlush(std::function<int()> flush) : flush_(std::move(flush)) {}
  ~BackgroundFlush() { Join(); }

  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  void Wrote(uint64_t bytes) { unflushed_ += bytes; }

  void Start() {
    if (running_.load(std::memory_order_acquire) || unflushed_ < kStep) return;
    Join();
    unflushed_ = 0;
    running_.store(true, std::memory_order_relaxed);
    try {
      thread_ = std::thread([this] {
        const int failure = flush_();
        if (failure != 0 && error_ == 0) error_ = failure;
        running_.store(false, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      running_.store(false, std::memory_order_relaxed);  // no thread: the final Sync does it all
    }
  }

  // Waits for a flush under way; returns the errno of a failed one since the
  // last call, or 0.
  int Finish() {
    Join();
    return std::exchange(error_, 0);
  }

 private:
  static constexpr uint64_t kStep = uint64_t{16} << 20;

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::function<int()> flush_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  int error_ = 0;           // of a failed flush; read after the join
  uint64_t unflushed_ = 0;  // bytes written since the last flush started
};

#ifdef _WIN32

class PlatformFile final : public File {
 public:
  // The background flush goes to the system's handle directly: the C
  // runtime's _commit would hold the descriptor's lock, and with it every
  // write of the build, until the disk is done.
  explicit PlatformFile(int fd) : fd_(fd), flush_([fd] { return FlushHandle(fd); }) {}
  ~PlatformFile() override {
    flush_.Finish();
    _close(fd_);
  }

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done,
              std::string* error) override {
    *done = 0;
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
      *error = SystemReason(errno);
      return false;
    }
    while (*done < out.size()) {
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(out.size() - *done, 1u << 30));
      int got = _read(fd_, out.data() + *done, chunk);
      if (got < 0) {
        *error = SystemReason(errno);
        return false;
      }
      if (got == 0) break;
      *done += static_cast<size_t>(got);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, std::span<const std::byte> data, std::string* error) override {
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
      *error = SystemReason(errno);
      return false;
    }
    size_t written = 0;
    while (written < data.size()) {
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size() - written, 1u << 30));
      int put = _write(fd_, data.data() + written, chunk);
      if (put <= 0) {
        *error = SystemReason(put < 0 ? errno : ENOSPC);
        return false;
      }
      written += static_cast<size_t>(put);
      flush_.Wrote(static_cast<uint64_t>(put));
    }
    return true;
  }

  bool Size(uint64_t* size, std::string* error) override {
    __int64 end = _filelengthi64(fd_);
    if (end < 0) {
      *error = SystemReason(errno);
      return false;
    }
    *size = static_cast<uint64_t>(end);
    return true;
  }

  bool Truncate(uint64_t size, std::string* error) override {
    int result = _chsize_s(fd_, static_cast<__int64>(size));
    if (result != 0) {
      *error = SystemReason(result);
      return false;
    }
    return true;
  }

  bool Sync(std::string* error) override {
    if (int failure = flush_.Finish(); failure != 0) {
      *error = SystemReason(failure);
      return false;
    }
    if (_commit(fd_) != 0) {
      *error = SystemReason(errno);
      return false;
    }
    return true;
  }

  bool SyncData(std::string* error) override {
    if (int failure = FlushHandle(fd_); failure != 0) {
      *error = SystemReason(failure);
      return false;
    }
    return true;
  }

  void StartWriteBack() override { flush_.Start(); }

 private:
  // FlushFileBuffers on the descriptor's handle; 0 or an errno.
  static int FlushHandle(int fd) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    if (FlushFileBuffers(handle)) return 0;
    switch (GetLastError()) {
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
      case ERROR_ACCESS_DENIED:
        return EACCES;
      default:
        return EIO;
    }
  }

  int fd_;
  BackgroundFlush flush_;
};

int OpenFlags(OpenStatus status, Access access) {
  int flags = _O_BINARY | _O_NOINHERIT | (access == Access::kRead ? _O_RDONLY : _O_RDWR);
  if (status == OpenStatus::kNew) flags |= _O_CREAT | _O_EXCL;
  if (status == OpenStatus::kUnknown) flags |= _O_CREAT;
  return flags;
}

int OpenDescriptor(const std::string& path, int flags) {
  int fd = -1;
  errno = _sopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return errno == 0 ? fd : -1;
}

// The errno the C runtime would give for a Windows error code.
int ErrnoOfWindowsError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// The volume serial number and file index of the file a path leads to.
bool IdentifyPath(const std::string& path, FileIdentity* identity, FileError* error) {
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = ErrnoError(ErrnoOfWindowsError(GetLastError()));
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const DWORD code = GetLastError();
  CloseHandle(handle);
  if (!known) {
    *error = ErrnoError(ErrnoOfWindowsError(code));
    return false;
  }
  identity->device = info.dwVolumeSerialNumber;
  identity->index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

#else  // POSIX

class PlatformFile final : public File {
 public:
  explicit PlatformFile(int fd)
      : fd_(fd), flush_([fd] { return ::fdatasync(fd) == 0 ? 0 : errno; }) {}
  ~PlatformFile() override {
    flush_.Finish();
    ::close(fd_);
  }

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done,
              std::string* error) override {
    *done = 0;
    while (*done < out.size()) {
      ssize_t got =
          ::pread(fd_, out.data() + *done, out.size() - *done, static_cast<off_t>(offset + *done));
      if (got < 0) {
        if (errno == EINTR) continue;
        *error = SystemReason(errno);
        return false;
      }
      if (got == 0) break;
      *done += static_cast<size_t>(got);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, std::span<const std::byte> data, std::string* error) override {
    size_t written = 0;
    while (written < data.size()) {
      ssize_t put = ::pwrite(fd_, data.data() + written, data.size() - written,
                             static_cast<off_t>(offset + written));
      if (put < 0) {
        if (errno == EINTR) continue;
        *error = SystemReason(errno);
        return false;
      }
      if (put == 0) {
        *error = SystemReason(ENOSPC);
        return false;
      }
      written += static_cast<size_t>(put);
      flush_.Wrote(static_cast<uint64_t>(put));
    }
    return true;
  }

  bool Size(uint64_t* size, std::string* error) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
      *error = SystemReason(errno);
      return false;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return true;
  }

  bool Truncate(uint64_t size, std::string* error) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      *error = SystemReason(errno);
      return false;
    }
    return true;
  }

  bool Sync(std::string* error) override {
    if (int failure = flush_.Finish(); failure != 0) {
      *error = SystemReason(failure);
      return false;
    }
    if (::fsync(fd_) != 0) {
      *error = SystemReason(errno);
      return false;
    }
    return true;
  }

  bool SyncData(std::string* error) override {
    if (::fdatasync(fd_) != 0) {
      *error = SystemReason(errno);
      return false;
    }
    return true;
  }

  void StartWriteBack() override { flush_.Start(); }

 private:
  int fd_;
  BackgroundFlush flush_;
};

int OpenFlags(OpenStatus status, Access access) {
  int flags = O_CLOEXEC | (access == Access::kRead ? O_RDONLY : O_RDWR);
  if (status == OpenStatus::kNew) flags |= O_CREAT | O_EXCL;
  if (status == OpenStatus::kUnknown) flags |= O_CREAT;
  return flags;
}

int OpenDescriptor(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The device and inode of the file a path leads to.
bool IdentifyPath(const std::string& path, FileIdentity* identity, FileError* error) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    *error = ErrnoError(errno);
    return false;
  }
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  return true;
}

#endif

class PlatformFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override {
    int fd = OpenDescriptor(path, OpenFlags(status, access));
    if (fd < 0) {
      *error = ErrnoError(errno);
      return nullptr;
    }
    return std::make_unique<PlatformFile>(fd);
  }

  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override {
    return IdentifyPath(path, identity, error);
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PlatformFileSystem file_system;
  return file_system;
}

std::string NormalisePath(std::string_view path) {
  std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
#ifdef _WIN32
  normal.make_preferred();
  std::string text = normal.string();
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#else
  std::string text = normal.string();
#endif
  // "dir/" and "dir" name the same file.
  while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') &&
         text[text.size() - 2] != ':') {
    text.pop_back();
  }
  return text;
}

std::string_view PlatformLineEnd() {
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

}  // namespace morvex
