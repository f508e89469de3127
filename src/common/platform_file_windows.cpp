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
};

}  // namespace

FileSystem& RealFileSystem() {
  static PlatformFileSystem file_system;
  return file_system;
}

std::string_view PlatformLineEnd() { return "\r\n"; }

}  // namespace morvex
