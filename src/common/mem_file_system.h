// An in-memory file system for tests: files are byte strings by path, and
// the k-th write (counted over all files) can be made to fail, as a full or
// failing disk would.
#ifndef MORVEX_COMMON_MEM_FILE_SYSTEM_H_
#define MORVEX_COMMON_MEM_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <string>

#include "common/file.h"

namespace morvex {

class MemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override;
  // A file's identity is its bytes' place in memory: a path linked to
  // another shares it.
  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override;

  // The file's bytes as a string; files that do not exist read as "".
  std::string Contents(const std::string& path) const;
  void SetContents(const std::string& path, std::string bytes);
  bool Exists(const std::string& path) const { return files_.count(path) != 0; }
  void Remove(const std::string& path) { files_.erase(path); }
  // Makes `alias` a second path of the existing file `path`, as a hard or
  // symbolic link would.
  void Link(const std::string& alias, const std::string& path) { files_[alias] = files_.at(path); }

  // Writes (WriteAt and Truncate calls) made so far, over all files.
  int writes() const { return writes_; }
  // Makes write number `k` (1-based, counted from now on) and every write
  // after it fail; 0 turns failing off.
  void FailFromWrite(int k) { fail_from_ = k == 0 ? 0 : writes_ + k; }
  // Makes `path` impossible to open.
  void Forbid(const std::string& path) { forbidden_[path] = true; }

 private:
  friend class MemFile;
  bool CountWrite(std::string* error);

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<std::string, bool> forbidden_;
  int writes_ = 0;
  int fail_from_ = 0;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_MEM_FILE_SYSTEM_H_
