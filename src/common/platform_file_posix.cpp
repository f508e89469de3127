// The real file system on POSIX systems. Files are always opened in binary
// mode; line ends are the business of the text layers above. Paths are
// handed to the system as written. CMake builds this file or
// platform_file_windows.cpp, never both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    // stat follows symbolic links, so a link and its target get the same identity.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      *error = ErrnoError(errno);
      return false;
    }
    identity->device = static_cast<uint64_t>(info.st_dev);
    identity->index = static_cast<uint64_t>(info.st_ino);
    return true;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PlatformFileSystem file_system;
  return file_system;
}

std::string_view PlatformLineEnd() { return "\n"; }

}  // namespace morvex
