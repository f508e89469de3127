// The operating-system boundary: files opened by path and read or written at
// byte offsets. Everything above this layer (record files, text input and
// output) is the same on every platform; platform_file_posix.cpp and
// platform_file_windows.cpp hold the only platform-specific code. The interface is abstract so that
// tests can use an in-memory file system that fails the k-th write on purpose.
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

// Why a file could not be opened, read, written or synced, as the system's
// error code says it; the reports and the exit status hang on the kind, the
// words are the system's.
enum class FileErrorKind {
  kNotFound,  // no such file, or a folder on its path that does not exist
  kRefused,   // no permission on the file or its folder, a read-only disk
  kNoSpace,   // no room left on the disk (or the operator's share of it)
  kTooLarge,  // a file beyond the size allowed
  kOther,
};

struct FileError {
  FileErrorKind kind = FileErrorKind::kOther;
  std::string reason;  // the system's words: "No such file or directory"

  // Whether the disk refuses what is written to it: no permission, a
  // read-only disk, no room left, a file beyond the size allowed.
  bool RefusesWriting() const {
    return kind == FileErrorKind::kRefused || kind == FileErrorKind::kNoSpace ||
           kind == FileErrorKind::kTooLarge;
  }
};

// Which file on the disk a path leads to: two paths lead to the same file
// exactly when their identities are equal (device and inode on POSIX, the
// volume serial number and file index on Windows).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The kind and the system's words of an errno (from POSIX calls or the
// Windows C runtime).
FileError ErrnoError(int error_number);

// An open file. Offsets are 64-bit, so files beyond 2 GiB work everywhere.
// Every call returns false and fills *error when it fails.
class File {
 public:
  virtual ~File() = default;
  // Reads up to out.size() bytes at `offset` into `out`; *done is the number
  // read, short only at the end of the file.
  virtual bool ReadAt(uint64_t offset, std::span<std::byte> out, size_t* done,
                      FileError* error) = 0;
  virtual bool WriteAt(uint64_t offset, std::span<const std::byte> data, FileError* error) = 0;
  virtual bool Size(uint64_t* size, FileError* error) = 0;
  virtual bool Truncate(uint64_t size, FileError* error) = 0;
  // Asks the system to put the file's data on the disk.
  virtual bool Sync(FileError* error) = 0;
  // Puts the data handed to the system so far on the disk (fdatasync on
  // Linux, FlushFileBuffers on Windows) and returns once the disk has it.
  // Unlike every other call it may be made from another thread while the
  // file's owner goes on writing; what is written meanwhile may or may not be
  // included. A file without such a call syncs as Sync does.
  virtual bool SyncData(FileError* error) { return Sync(error); }
  // Asks the system to start putting the bytes at [offset, offset + size)
  // on the disk without waiting for it, so that a later sync has less left
  // to wait for. Only a hint: a file without such a call does nothing.
  virtual void StartWriting(uint64_t /*offset*/, uint64_t /*size*/) {}
  // Returns once every write made so far has reached the system. A file
  // that writes behind its owner (common/background_file.h) hands on here
  // a write that failed there; every other file has nothing left to wait
  // for.
  virtual bool AwaitWrites(FileError* /*error*/) { return true; }
};

std::string NormalisePath(std::string_view path);

// What a path leads to, as the system tells it without opening it: the
// open of a FIFO waits for a writer, so a file is looked at before it is
// opened.
enum class FileType {
  kMissing,  // nothing there, or the system cannot tell
  kRegular,
  kDirectory,
  kFifo,
  kCharacterDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// The words the reports use for a type: "A FIFO (NAMED PIPE)".
std::string_view FileTypeText(FileType type);

// A run's claim on one bank file, held from the check of a pass to its end
// and let go when this object goes (or the process ends, however it ends:
// the system keeps the claim, no file on the disk does). It is a lock on one
// byte far beyond any data, so that readers of the file are never blocked.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // The file locked.
  virtual const FileIdentity& identity() const = 0;
  // Removes the file from its folder (one this run created and did not use)
  // and lets the lock go.
  virtual void RemoveFile() = 0;
};

// Why a lock was not taken.
struct LockRefusal {
  bool held = false;   // another run holds it; otherwise the file could not be opened
  int64_t holder = 0;  // that run's process id, 0 where the system does not tell it
  FileError error;     // when not held
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` as written (relative to the working directory). Returns null
  // and fills *error when the file cannot be opened with this status.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                                     FileError* error) = 0;
  // The identity of the existing file (or folder) `path` leads to; false when
  // there is none or the system cannot tell (*error says why). Nothing is
  // created or changed.
  virtual bool Identify(const std::string& path, FileIdentity* identity, FileError* error) = 0;
  // What `path` leads to, without opening it. A file system that knows no
  // other kinds has regular files only.
  virtual FileType TypeOf(const std::string& path) {
    FileIdentity identity;
    FileError error;
    return Identify(path, &identity, &error) ? FileType::kRegular : FileType::kMissing;
  }
  // `path` as the one absolute path of the file it leads to: taken from the
  // working directory, with every folder on the way that exists resolved
  // (symbolic links, "." and ".."), also where the file itself does not
  // exist yet, and then written as NormalisePath writes it. Two paths to one
  // file, existing or not, resolve to the same text (short of hard links,
  // which only the identity tells).
  virtual std::string Resolve(const std::string& path) { return NormalisePath(path); }
  // Claims the file at `path` for this run alone: opens it for writing
  // (creating it first when it is missing and `create` is true; *created
  // then says so) and locks it without waiting. Null when another run holds
  // it or the file cannot be opened (*refusal says which). The lock is taken
  // on the file the path leads to when the lock is held: a file removed or
  // replaced meanwhile is claimed anew.
  virtual std::unique_ptr<FileLock> Lock(const std::string& path, bool create, bool* created,
                                         LockRefusal* refusal) = 0;
  // Whether a run holds the lock of the existing file at `path` (and its
  // process id where the system tells it, else 0). Neither waits for the
  // lock nor keeps it.
  virtual bool LockHeld(const std::string& path, int64_t* holder) = 0;
  // Renames the file at `from` over `to` in one step, replacing a file (or
  // link) there, and puts the change of the folder on the disk; false and
  // *error when the system refuses. A file system that cannot rename
  // refuses every rename.
  virtual bool RenameOver(const std::string& from, const std::string& to, FileError* error);
  // Removes the file (or link) `path` from its folder; false and *error
  // when there is none or the system refuses. A file system that cannot
  // remove refuses.
  virtual bool RemoveFile(const std::string& path, FileError* error);
  // Whether anything at all has the name `path`, a link that leads nowhere
  // too (where a new file of that name cannot be created).
  virtual bool NameTaken(const std::string& path) { return TypeOf(path) != FileType::kMissing; }
};

// `path` written the one way every spelling of it is written: "." and ".."
// steps and doubled separators resolved, and on Windows "/" as "\\" and
// letters in one case. Two paths equal once normalised name the same file.
std::string NormalisePath(std::string_view path);

// Where `path` leads when taken from the folder `folder`: a relative path
// is put after the folder, an absolute one (or one with a drive) and any
// path with an empty folder stay as they are.
std::string PathFrom(const std::string& folder, const std::string& path);

// The machine's own file system.
FileSystem& RealFileSystem();

// ---------------------------------------------------------------------------
// Files written whole: what a user asks to be written to a path of his (an
// export, a picture) is made as a new file of its own in that path's
// folder, created exclusively (so that no file or link already there is
// opened, followed or written into), and put in the path's place in one step
// (FileSystem::RenameOver) once it is complete. Until then the path leads
// where it led; afterwards to the new file alone, also where it was a
// symbolic or hard link (the link is replaced, the file it led to is left as
// it was).

class FileReplacement {
 public:
  virtual ~FileReplacement() = default;
  // The new file, empty, open for writing.
  virtual File& file() = 0;
  // Its own path until Commit: "<folder>/<name>.<6 letters>.part".
  virtual const std::string& path() const = 0;
  // Puts the new file's data on the disk, closes it and renames it over the
  // target (on Windows MoveFileEx replacing an existing file). False (and
  // *error) when any of that fails; the new file is then removed and the
  // target is as it was. A replacement dropped without Commit removes its
  // new file.
  virtual bool Commit(FileError* error) = 0;
};

// Makes, on `files`, the new file that is to replace `target` (taken from
// the working directory; it need not exist). Null and *error when no file
// can be made in its folder.
std::unique_ptr<FileReplacement> ReplaceWhole(FileSystem& files, const std::string& target,
                                              FileError* error);

// Standard input as a file that is read once, in order: ReadAt reads at the
// offset where the reads before it ended (the first at 0), which a pipe
// allows, and fails at any other offset. Bytes pass unchanged (binary mode
// on Windows).
std::unique_ptr<File> StandardInputFile();

// The line end of text files written line by line: "\r\n" on Windows, "\n"
// elsewhere.
std::string_view PlatformLineEnd();

// Whether standard error is a terminal (a long run's progress goes there
// only then).
bool StandardErrorIsTerminal();

}  // namespace morvex

#endif  // MORVEX_COMMON_FILE_H_
