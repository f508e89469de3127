// The file set of each kind: its plan (which files it has, their name-file
// lines, paths, record lengths and how they are opened) and, apart from it,
// the open files themselves while the kind is built.
//
// Every kind's files belong to numbered groups, always opened as a whole and
// in ascending group order:
//   1 directory          STOFF.DAT, ComponentInputFile, STOFF.AS1-AS3   kind 1
//   2 reference          ReferenceFile, ReferenceInputFile              kinds 3-8
//   3 journal            JournalInputFile, JOURNAL.DAT                  kind 2
//   7 input and pointer  MixtureInputFile, (ACT) ActWorkFile1-3,
//                        PointerFile                                    kinds 3-8
//   8 packed data        PackedDataFile                                 kinds 3-8
//   9 index              DataSetIndexFile                               kinds 3-8
// A kind's descriptor holds, per group, 0 when the kind does not use it and
// otherwise the bank's table code (VLE 1, HE 2, GLE 3, ACT 4, LLE 5, CPE 6),
// which selects the record lengths of its PackedDataFile and DataSetIndexFile.
#ifndef MORVEX_CONFIG_FILE_SET_H_
#define MORVEX_CONFIG_FILE_SET_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file.h"
#include "common/file_formats.h"
#include "common/record_file.h"
#include "common/text_file.h"
#include "common/thread_pool.h"
#include "config/name_file.h"

namespace morvex {

// The eight kinds, numbered as the operator types them.
enum class BankKind : int {
  kComponentDirectory = 1,
  kJournal = 2,
  kVle = 3,
  kLle = 4,
  kHe = 5,
  kAct = 6,
  kGle = 7,
  kCpe = 8,
};
inline constexpr int kKindCount = 8;

inline bool IsMixtureBank(BankKind kind) { return static_cast<int>(kind) >= 3; }

// The three characters of a mixture bank's code: "VLE", "LLE", " HE", "ACT",
// "GLE", "CPE", cut from one constant.
std::string_view BankCode(BankKind kind);

using KindDescriptor = std::array<int16_t, 10>;  // entry g-1 for group g
const KindDescriptor& DescriptorOf(BankKind kind);

// Record lengths (bytes) selected by a bank's table code (1 to 6).
int64_t PackedDataRecordLength(int table_code);
int64_t DataSetIndexRecordLength(int table_code);

enum class FileRole {
  kComponentInputFile,
  kStoffDat,
  kStoffAs1,
  kStoffAs2,
  kStoffAs3,
  kJournalInputFile,
  kJournalDat,
  kMixtureInputFile,
  kReferenceInputFile,
  kReferenceFile,
  kPointerFile,
  kPackedDataFile,
  kDataSetIndexFile,
  kActWorkFile1,
  kActWorkFile2,
  kActWorkFile3,
};

inline constexpr int kFileRoleCount = static_cast<int>(FileRole::kActWorkFile3) + 1;

// Whether a build of the kind writes (or creates) the role's file; the
// others are exports it reads.
bool IsWritten(FileRole role);
// The role's name alone: "ReferenceFile", "STOFF.AS2".
std::string_view RoleName(FileRole role);

// How a build uses a file.
enum class FileForm {
  kTextInput,   // read line by line: the exports
  kTextOutput,  // written line by line: STOFF.AS1-AS3
  kRecords,     // fixed-length records
  kSequential,  // written and read back as a whole: ActWorkFile2, ActWorkFile3
};

// What a file does behind its owner's back once opened, as jobs of the
// run's pool (common/background_file.h): the export of a packed bank is read
// ahead of the reader that finds its data sets, and its PackedDataFile, which
// takes most of the build's bytes, is written behind the build.
enum class FileBackground { kNone, kReadAhead, kWriteBehind };

// Where the files of a set do their background work: null pool, nowhere
// (every file reads and writes on its owner's thread). `write_behind`
// false keeps every write on the owner's thread too, so that the writes and
// syncs of a build come in one order at every run (a test's choice).
struct BackgroundWork {
  ThreadPool* pool = nullptr;
  bool write_behind = true;
};

// One file of a kind's plan: everything known of it before it is opened.
struct PlannedFile {
  FileRole role = FileRole::kComponentInputFile;
  int line = 0;       // of the name file
  std::string label;  // as reports name the role: "VLE MixtureInputFile", "STOFF.AS2"
  std::string path;   // as the name file gives it
  FileForm form = FileForm::kTextInput;
  OpenStatus status = OpenStatus::kOld;  // the PointerFile: kOld, else created empty
  int64_t record_length = 0;             // kRecords only
  std::byte fill{0};                     // what a record's unwritten bytes read as
  bool written = false;                  // IsWritten(role)
  FileBackground background = FileBackground::kNone;

  // The part after the path in reports: " (MORVEX.NAM LINE 13)".
  std::string Where() const;
  // "VLE.PAK (MORVEX.NAM LINE 13)".
  std::string NamedPath() const { return path + Where(); }
};

// A kind's files in the order of their name-file lines.
struct FilePlan {
  BankKind kind = BankKind::kComponentDirectory;
  std::vector<PlannedFile> files;

  // REQUIRES: the role is one of the kind's.
  const PlannedFile& Of(FileRole role) const;
  PlannedFile& Of(FileRole role);
};

FilePlan PlanFileSet(BankKind kind, const NameFile& names);
// How reports name the kind's file of `role`: "LLE ReferenceFile",
// "STOFF.AS2".
std::string FileLabel(BankKind kind, FileRole role);

// A kind's plan and, once opened, its files, by role. A file that could not
// be opened is absent; asking for it ends the program (FailNotOpen).
class BankFileSet {
 public:
  BankFileSet() = default;
  explicit BankFileSet(FilePlan plan) : plan(std::move(plan)) {}

  FilePlan plan;
  // Where the files opened into the set do their background work.
  BackgroundWork background;

  const PlannedFile& Planned(FileRole role) const { return plan.Of(role); }

  // The open file of a role.
  RecordFile& Records(FileRole role) const;
  TextInput& Input(FileRole role) const;
  TextOutput& Output(FileRole role) const;
  // The ACT build's sequential work files are handed over whole.
  std::unique_ptr<File> TakeSequential(FileRole role);
  // Null when the role's records are not open.
  RecordFile* FindRecords(FileRole role) const;

  // Ends the program for the first of `roles` that is not open: the one
  // check a builder makes before it reads or writes anything.
  void RequireOpen(std::initializer_list<FileRole> roles) const;
  // Ends the program: the role's file is needed and not open. An output file
  // the disk refused (no permission, no room) is a failing disk, status 5;
  // otherwise (a wrong path, say) status 2. The report gives the system's
  // reason.
  [[noreturn]] void FailNotOpen(FileRole role) const;

  void Put(FileRole role, std::unique_ptr<RecordFile> file);
  void Put(FileRole role, std::unique_ptr<TextInput> file);
  void Put(FileRole role, std::unique_ptr<TextOutput> file);
  void Put(FileRole role, std::unique_ptr<File> file);
  // Notes why a role's file could not be opened.
  void NoteFailure(FileRole role, FileError error);
  // Lets the role's file go without closing it (what was gathered is lost).
  void Drop(FileRole role);

  // Closes every file still open (flushing what was written), the directory
  // and journal files in the order the dialogue closes them.
  void CloseAll();

 private:
  struct OpenFile {
    std::unique_ptr<RecordFile> records;
    std::unique_ptr<TextInput> input;
    std::unique_ptr<TextOutput> output;
    std::unique_ptr<File> sequential;
    std::optional<FileError> failure;  // why it could not be opened
  };
  OpenFile& At(FileRole role) { return open_[static_cast<size_t>(role)]; }
  const OpenFile& At(FileRole role) const { return open_[static_cast<size_t>(role)]; }

  std::array<OpenFile, kFileRoleCount> open_;
};

// Plans `kind`'s file set and opens its files (OpenFileSet), their
// background work done as `background` says.
BankFileSet SelectFileSet(BankKind kind, const NameFile& names, FileSystem& file_system,
                          Console& console, BackgroundWork background = {});
// Opens the files of a planned set. A new mixture bank gets a PointerFile
// with its ten initial records. The two opening failures that are reported
// ("CANNOT OPEN REFERENCE FILES", "CANNOT OPEN POINTER FILES") go to the
// console and opening goes on; a missing JournalInputFile and an ACT work
// file that exists already end the program with status 2; every other
// failure leaves that file absent.
void OpenFileSet(BankFileSet& set, FileSystem& file_system, Console& console);

}  // namespace morvex

#endif  // MORVEX_CONFIG_FILE_SET_H_
