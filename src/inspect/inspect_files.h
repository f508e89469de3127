// The files morvex-inspect looks at, opened through the same file sets as the
// builder opens them (paths from the name file, roles, record lengths), but
// never created, written or truncated: every file is opened for reading, and
// a file that does not exist is seen as empty and noted as missing.
#ifndef MORVEX_INSPECT_INSPECT_FILES_H_
#define MORVEX_INSPECT_INSPECT_FILES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "common/console.h"
#include "common/file.h"
#include "config/file_set.h"
#include "config/name_file.h"

namespace morvex::inspect {

// What the inspector learnt of a path when it was opened.
struct FileState {
  bool exists = false;
  bool readable = false;
  uint64_t size = 0;  // bytes
  std::string error;  // why it could not be opened, when it exists
};

class InspectFileSystem : public FileSystem {
 public:
  // `name_file` is opened where the builder opens "MORVEX.NAM".
  explicit InspectFileSystem(std::string name_file);

  std::unique_ptr<File> Open(const std::string& path, OpenStatus status, Access access,
                             FileError* error) override;
  bool Identify(const std::string& path, FileIdentity* identity, FileError* error) override;

  // The state of a path opened before (a path never opened: missing).
  const FileState& State(const std::string& path) const;

  // Where a path of the name file lies: a relative one is taken relative to
  // the name file's folder, the folder morvex runs in.
  std::string Resolved(const std::string& path) const;

 private:
  std::string name_file_;
  std::map<std::string, FileState> states_;
};

// The name file and the file sets of every kind, opened for reading.
class BankFiles {
 public:
  // Reads the name file; one that is missing or too short ends the program
  // with status 2 (ProgramEnd).
  explicit BankFiles(const std::string& name_file);

  const NameFile& names() const { return names_; }
  FileSystem& file_system() { return file_system_; }
  // The kind's file set, opened on first use.
  BankFileSet& Set(BankKind kind);
  const FileState& State(const std::string& path) const { return file_system_.State(path); }
  std::string Resolved(const std::string& path) const { return file_system_.Resolved(path); }

 private:
  InspectFileSystem file_system_;
  std::istringstream no_input_;
  std::ostringstream discarded_;  // the opening messages of the builder
  Console console_;
  NameFile names_;
  std::unique_ptr<File> run_file_;
  std::map<BankKind, BankFileSet> sets_;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_INSPECT_FILES_H_
