// The files morvex-inspect looks at, taken from the same plans as the
// builder opens them (paths from the name file, roles, record lengths), but
// only ever opened for reading: every record file of a kind's plan that
// exists is opened read-only, and one that does not exist is noted as
// missing. Only regular files are opened. Nothing is created, written or
// truncated.
#ifndef MORVEX_INSPECT_INSPECT_FILES_H_
#define MORVEX_INSPECT_INSPECT_FILES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/file.h"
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

// What stands at a path that is not a regular file, as the reports say it:
// "a FIFO (named pipe)", "a folder".
std::string FileTypeWords(FileType type);

// The role of the export a kind's build reads: its ReferenceInputFile where
// `reference`, else its ComponentInputFile, JournalInputFile or
// MixtureInputFile.
FileRole ExportRoleOf(BankKind kind, bool reference = false);

// Refuses (UsageError) to read `path` on `file_system` as the file `label`
// where anything but a regular file stands there: the open of a FIFO would
// wait for a writer, and a device's bytes are no bank's. Looked at without
// opening it; a missing file passes, for the open to report.
void RequireRegularFile(FileSystem& file_system, const std::string& label, const std::string& path);

// Opens the file `label` at `path` (an export) for reading, refusing what
// RequireRegularFile refuses; a file that is missing or cannot be opened is
// a UsageError "cannot read <label> <path>: <the system's words>".
std::unique_ptr<File> OpenForReading(FileSystem& file_system, const std::string& label,
                                     const std::string& path);

// The bytes of the file at `path`; nothing where it cannot be opened or
// read.
std::optional<std::string> ReadAll(FileSystem& file_system, const std::string& path);

// The name file and the file sets of every kind, opened for reading on one
// file system (the machine's, or a test's in memory), which every command
// that reads or writes a file asks.
class BankFiles {
 public:
  // Reads the name file; one that is missing or too short ends the program
  // with status 2 (InputError), its report naming `name_file`. `notes`, where
  // given, is where the notes go that a build is running on a file set read
  // (a run of morvex holds its lock): one line per kind, on standard error.
  BankFiles(FileSystem& file_system, const std::string& name_file, std::ostream* notes = nullptr);

  FileSystem& file_system() const { return *file_system_; }

  const NameFile& names() const { return names_; }
  const std::string& name_file() const { return name_file_; }
  // The kind's file set, its record files opened on first use.
  BankFileSet& Set(BankKind kind);
  // The state of a path opened before (a path never opened: missing).
  const FileState& State(const std::string& path) const;
  // Where a path of the name file lies: a relative one is taken relative to
  // the name file's folder, the folder morvex runs in.
  std::string Resolved(const std::string& path) const;
  // The name file itself (line 0) and every line of it that names the file
  // at `path` (taken from the working directory), in line order: however
  // either path is spelt, as the builder's pass check tells one file from
  // another (the same path once resolved, or the same file on the disk). A
  // command that writes a file asks this first, so that it writes over no
  // file of the bank.
  std::vector<NamedFile> NamedFilesAt(const std::string& path) const;

  // Lets the read cache of every open record file go: a command that runs
  // one export after another (the database) holds no more than the export
  // running needs.
  void DropReadCaches();

 private:
  FileSystem* file_system_;
  std::string name_file_;
  NameFile names_;
  std::map<std::string, FileState> states_;
  std::map<BankKind, BankFileSet> sets_;
  std::ostream* notes_ = nullptr;
};

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_INSPECT_FILES_H_
