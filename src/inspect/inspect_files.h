// The files morvex-inspect looks at, taken from the same plans as the
// builder opens them (paths from the name file, roles, record lengths), but
// only ever opened for reading: every record file of a kind's plan that
// exists is opened read-only, and one that does not exist is noted as
// missing. Nothing is created, written or truncated.
#ifndef MORVEX_INSPECT_INSPECT_FILES_H_
#define MORVEX_INSPECT_INSPECT_FILES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "config/file_set.h"
#include "config/name_file.h"
#include "config/pass_check.h"

namespace morvex::inspect {

// What the inspector learnt of a path when it was opened.
struct FileState {
  bool exists = false;
  bool readable = false;
  uint64_t size = 0;  // bytes
  std::string error;  // why it could not be opened, when it exists
};

// The name file and the file sets of every kind, opened for reading.
class BankFiles {
 public:
  // Reads the name file; one that is missing or too short ends the program
  // with status 2 (InputError), its report naming `name_file`.
  explicit BankFiles(const std::string& name_file);

  // Where the notes go that a build is running on a file set read (a
  // run of morvex holds its lock): one line per kind, on standard error.
  void set_notes(std::ostream* notes) { notes_ = notes; }

  const NameFile& names() const { return names_; }
  const std::string& name_file() const { return name_file_; }
  // The kind's file set, its record files opened on first use.
  BankFileSet& Set(BankKind kind);
  // The state of a path opened before (a path never opened: missing).
  const FileState& State(const std::string& path) const;
  // Where a path of the name file lies: a relative one is taken relative to
  // the name file's folder, the folder morvex runs in.
  std::string Resolved(const std::string& path) const;
  // The file the name file names at `path` (taken from the working
  // directory), among those `counted` keeps: the name file itself (line 0)
  // or the first line naming the same file where both exist, or the same
  // place where they do not. Nothing when none does. A command that writes
  // a file asks this first, so that it writes over no file of the bank.
  std::optional<NamedFile> NamedFileAt(const std::string& path,
                                       const std::function<bool(const NamedFile&)>& counted) const;

 private:
  std::string name_file_;
  NameFile names_;
  std::map<std::string, FileState> states_;
  std::map<BankKind, BankFileSet> sets_;
  std::ostream* notes_ = nullptr;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_INSPECT_FILES_H_
