// The operating-system boundary: files opened by path and read or written at
// byte offsets. Everything above this layer (record files, text input and
// output) is the same on every platform; platform_file.cpp holds the only
// platform-specific code. The interface is abstract so that tests can use an
// in-memory file system that fails the k-th write on purpose.
#ifndef MORVEX_COMMON_FILE_H_
#define MORVEX_COMMON_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace morvex {

// How a file is opened, in the terms of the bank's file table.
enum class OpenStatus {
  kOld,      // must exist
  kNew,      // must not exist; created
  kUnknown,  // an existing file is opened unchanged, a missing one created empty
};

enum class Access { kRead, kReadWrite };

// An open file. Offsets are 64-bit, so files beyond 2 GiB work everywhere.
// Every call returns false and fills *error with the system's reason when it
// fails.
class File {
 public:
  virtual ~File() = default;
  // Reads up to out.size() bytes at `offset` into `out`; *done is the number
  // read, short only at the end of the file.
  virtual bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done,
                      std::string* error) = 0;
  virtual bool WriteAt(uint64_t offset, std::span<const std::byte> data, std::string* error) = 0;
  virtual bool Size(uint64_t* size, std::string* error) = 0;
  virtual bool Truncate(uint64_t size, std::string* error) = 0;
  // Asks the system to put the file's data on the disk.
  virtual bool Sync(std::string* error) = 0;
  // Puts the data handed to the system so far on the disk (fdatasync on
  // Linux, FlushFileBuffers on Windows) and returns once the disk has it.
  // Unlike every other call it may be made from another thread while the
  // file's owner goes on writing; what is written meanwhile may or may not be
  // included. A file without such a call syncs as Sync does.
  virtual bool SyncData(std::string* error) { return Sync(error); }
  // Asks the system to start putting what was written so far on the disk and
  // returns at once, so that the disk works while the build goes on and the
  // final Sync has little left to wait for. Only a hint: it reports nothing
  // itself (a failure is reported by the next Sync), and a file that cannot
  // do it (the in-memory one) does nothing.
  virtual void StartWriteBack() {}
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` as written (relative to the working directory). Returns null
  // and fills *error when the file cannot be opened with this status.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                                     std::string* error) = 0;
};

// The machine's own file system.
FileSystem& RealFileSystem();

// Whether `reason`, the reason a call above gave for failing, says that the
// disk refuses what is written to it: no permission, a read-only disk, no
// room left, a file beyond the size allowed.
bool RefusesWriting(std::string_view reason);

// The line end of text files written line by line: "\r\n" on Windows, "\n"
// elsewhere.
std::string_view PlatformLineEnd();

}  // namespace morvex

#endif  // MORVEX_COMMON_FILE_H_
