// The real file system on 64-bit Windows: the C runtime's 64-bit calls.
// Files are always opened in binary mode; line ends are the business of the
// text layers above. Paths are handed to the system as written, through the
// narrow (code page) calls, so drive letters, backslashes and blanks inside a
// path mean what they mean to any Windows program. CMake builds this file or
// platform_file_posix.cpp, never both.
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/file.h"

namespace morvex {
namespace {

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

class PlatformFile final : public File {
 public:
  explicit PlatformFile(int fd) : fd_(fd) {}
  ~PlatformFile() override { _close(fd_); }

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    *done = 0;
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
      *error = ErrnoError(errno);
      return false;
    }
    while (*done < out.size()) {
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(out.size() - *done, 1u << 30));
      int got = _read(fd_, out.data() + *done, chunk);
      if (got < 0) {
        *error = ErrnoError(errno);
        return false;
      }
      if (got == 0) break;
      *done += static_cast<size_t>(got);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) override {
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
      *error = ErrnoError(errno);
      return false;
    }
    size_t written = 0;
    while (written < data.size()) {
      unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size() - written, 1u << 30));
      int put = _write(fd_, data.data() + written, chunk);
      if (put <= 0) {
        *error = ErrnoError(put < 0 ? errno : ENOSPC);
        return false;
      }
      written += static_cast<size_t>(put);
    }
    return true;
  }

  bool Size(uint64_t* size, FileError* error) override {
    __int64 end = _filelengthi64(fd_);
    if (end < 0) {
      *error = ErrnoError(errno);
      return false;
    }
    *size = static_cast<uint64_t>(end);
    return true;
  }

  bool Truncate(uint64_t size, FileError* error) override {
    int result = _chsize_s(fd_, static_cast<__int64>(size));
    if (result != 0) {
      *error = ErrnoError(result);
      return false;
    }
    return true;
  }

  bool Sync(FileError* error) override {
    if (_commit(fd_) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    return true;
  }

  // FlushFileBuffers on the descriptor's handle: the C runtime's _commit
  // would hold the descriptor's lock, and with it every write of the build
  // from the owner's thread, until the disk is done.
  bool SyncData(FileError* error) override {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    if (handle == INVALID_HANDLE_VALUE) {
      *error = ErrnoError(EBADF);
      return false;
    }
    if (FlushFileBuffers(handle)) return true;
    *error = ErrnoError(ErrnoOfWindowsError(GetLastError()));
    return false;
  }

 private:
  int fd_;
};

// The byte a run's claim on a bank file locks: far beyond any data, since a
// lock on Windows also stops every other handle's reads and writes of the
// bytes it covers.
constexpr uint64_t kLockOffset = uint64_t{1} << 62;

OVERLAPPED LockPlace() {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(kLockOffset & 0xffffffffu);
  place.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  return place;
}

bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

// The system lets a lock go when its handle is closed, also by the end of
// the process.
class PlatformLock final : public FileLock {
 public:
  PlatformLock(HANDLE handle, std::string path, FileIdentity identity)
      : handle_(handle), path_(std::move(path)), identity_(identity) {}
  ~PlatformLock() override { Release(); }

  const FileIdentity& identity() const override { return identity_; }
  void RemoveFile() override {
    Release();
    DeleteFileA(path_.c_str());
  }

 private:
  void Release() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    OVERLAPPED place = LockPlace();
    UnlockFileEx(handle_, 0, 1, 0, &place);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_;
  std::string path_;
  FileIdentity identity_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int OpenFlags(OpenStatus status, Access access) {
  int flags = _O_BINARY | _O_NOINHERIT | (access == Access::kRead ? _O_RDONLY : _O_RDWR);
  if (status == OpenStatus::kNew) flags |= _O_CREAT | _O_EXCL;
  if (status == OpenStatus::kUnknown) flags |= _O_CREAT;
  return flags;
}

class PlatformFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override {
    int fd = -1;
    const int failure =
        _sopen_s(&fd, path.c_str(), OpenFlags(status, access), _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (failure != 0) {
      *error = ErrnoError(failure);
      return nullptr;
    }
    return std::make_unique<PlatformFile>(fd);
  }

  // The volume serial number and file index of the file a path leads to.
  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override {
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

  FileType TypeOf(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileType::kMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileType::kDirectory;
    // A device name (NUL, CON, COM1) or a pipe answers to GetFileType.
    HANDLE handle = CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileType::kRegular;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    switch (type) {
      case FILE_TYPE_DISK:
        return FileType::kRegular;
      case FILE_TYPE_CHAR:
        return FileType::kCharacterDevice;
      case FILE_TYPE_PIPE:
        return FileType::kFifo;
      default:
        return FileType::kOther;
    }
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
      HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      bool made = false;
      if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND && create) {
        handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
        made = handle != INVALID_HANDLE_VALUE;
      }
      if (handle == INVALID_HANDLE_VALUE) {
        *refusal = {false, 0, ErrnoError(ErrnoOfWindowsError(GetLastError()))};
        return nullptr;
      }
      FileIdentity identity;
      if (!IdentityOfHandle(handle, &identity)) {
        *refusal = {false, 0, ErrnoError(ErrnoOfWindowsError(GetLastError()))};
        CloseHandle(handle);
        return nullptr;
      }
      OVERLAPPED place = LockPlace();
      // An inspector's look at the lock holds it for a moment (LockHeld), so
      // a lock found taken is tried a few more times before another run is
      // taken to hold it.
      bool locked = false;
      DWORD code = 0;
      for (int attempt = 0; attempt < 10 && !locked; ++attempt) {
        if (attempt > 0) Sleep(20);
        place = LockPlace();
        locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                            &place) != 0;
        if (!locked) code = GetLastError();
        if (!locked && code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) break;
      }
      if (!locked) {
        CloseHandle(handle);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
          *refusal = {true, 0, {}};
        } else {
          *refusal = {false, 0, ErrnoError(ErrnoOfWindowsError(code))};
        }
        return nullptr;
      }
      // The run that held the lock before may have removed the file.
      FileIdentity now;
      FileError error;
      if (!Identify(path, &now, &error) || now != identity) {
        UnlockFileEx(handle, 0, 1, 0, &place);
        CloseHandle(handle);
        continue;
      }
      *created = made;
      return std::make_unique<PlatformLock>(handle, path, identity);
    }
  }

  // Windows cannot ask about a lock without trying it: a shared lock of the
  // same byte is tried and let go at once; it fails only while a run holds
  // its lock.
  bool LockHeld(const std::string& path, int64_t* holder) override {
    *holder = 0;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED place = LockPlace();
    const bool taken = LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place) != 0;
    if (taken) UnlockFileEx(handle, 0, 1, 0, &place);
    CloseHandle(handle);
    return !taken;
  }

  // MoveFileEx replaces the file (or link) at `to` in one step; with
  // MOVEFILE_WRITE_THROUGH it returns once the move is on the disk.
  bool RenameOver(const std::string& from, const std::string& to, FileError* error) override {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    *error = ErrnoError(ErrnoOfWindowsError(GetLastError()));
    return false;
  }

  bool RemoveFile(const std::string& path, FileError* error) override {
    if (DeleteFileA(path.c_str())) return true;
    *error = ErrnoError(ErrnoOfWindowsError(GetLastError()));
    return false;
  }

  // The attributes of a link are its own, wherever it leads.
  bool NameTaken(const std::string& path) override {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
  }
};

// ---------------------------------------------------------------------------
// Standard input, read once in order.

class StandardInput final : public File {
 public:
  // Bytes as they come: the C runtime's text mode would end the input at a
  // Ctrl-Z and drop the carriage returns.
  StandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

  bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done, FileError* error) override {
    *done = 0;
    if (offset != position_) {
      *error = ErrnoError(ESPIPE);
      return false;
    }
    while (*done < out.size()) {
      const unsigned chunk = static_cast<unsigned>(std::min<size_t>(out.size() - *done, 1u << 30));
      const int got = _read(_fileno(stdin), out.data() + *done, chunk);
      if (got < 0) {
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

std::string_view PlatformLineEnd() { return "\r\n"; }

bool StandardErrorIsTerminal() { return ::_isatty(_fileno(stderr)) != 0; }

}  // namespace morvex
