// The file set of each kind: which files it has, in which order and with
// which attributes they are opened, and the open files themselves while the
// kind is built.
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
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/file.h"
#include "common/file_formats.h"
#include "common/record_file.h"
#include "common/text_file.h"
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

// One kind's descriptor, the paths of its files and, once opened, the files.
// A file that could not be opened is null; builders check before use.
struct BankFileSet {
  BankKind kind = BankKind::kComponentDirectory;
  KindDescriptor descriptor{};
  // A mixture bank's six current names: [1] MixtureInputFile,
  // [2] ReferenceInputFile, [3] ReferenceFile, [4] PointerFile,
  // [5] PackedDataFile, [6] DataSetIndexFile.
  std::array<std::string, 7> current_names;
  const NameFile* names = nullptr;

  std::unique_ptr<RecordFile> stoff_dat;
  std::unique_ptr<TextInput> component_input;
  std::unique_ptr<TextOutput> stoff_as1;
  std::unique_ptr<TextOutput> stoff_as2;
  std::unique_ptr<TextOutput> stoff_as3;
  std::unique_ptr<TextInput> journal_input;
  std::unique_ptr<RecordFile> journal_dat;
  std::unique_ptr<RecordFile> reference_file;
  std::unique_ptr<TextInput> reference_input;
  std::unique_ptr<TextInput> mixture_input;
  // The ACT work files: the line copy as records, the sorted input and the
  // sort index as sequential files written and read back by the ACT build.
  std::unique_ptr<RecordFile> act_work_file1;
  std::unique_ptr<File> act_work_file2;
  std::unique_ptr<File> act_work_file3;
  std::unique_ptr<RecordFile> pointer_file;
  std::unique_ptr<RecordFile> packed_data_file;
  std::unique_ptr<RecordFile> data_set_index_file;
  // Why a file could not be opened, by role.
  std::map<FileRole, FileError> open_failures;

  // The path of a role's file in this set.
  const std::string& Path(FileRole role) const;
  // The line of the name file that names a role's file.
  int NameLine(FileRole role) const;
  // The role as reports name it: "VLE MixtureInputFile", "STOFF.AS2".
  std::string Label(FileRole role) const;
  // The path as reports name it, with the line of the name file that names
  // it: "VLE.PAK (MORVEX.NAM LINE 13)".
  std::string NamedPath(FileRole role) const;
  // The part after the path: " (MORVEX.NAM LINE 13)".
  std::string Where(FileRole role) const;
  // Ends the program: the role's file is needed and not open. An output file
  // the disk refused (no permission, no room) is a failing disk, status 5;
  // otherwise (a wrong path, say) status 2. The report gives the system's
  // reason.
  [[noreturn]] void FailNotOpen(FileRole role) const;

  // Closes every file still open (flushing what was written), the directory
  // and journal files in the order the dialogue closes them.
  void CloseAll();
};

// Makes `kind` the current file set and opens its files (OpenFileSet). A new
// mixture bank gets a PointerFile with its ten initial records. The two
// opening failures that are reported ("CANNOT OPEN REFERENCE FILES",
// "CANNOT OPEN POINTER FILES") go to the console and opening goes on; a
// missing JournalInputFile and an ACT work file that exists already end the
// program with status 2; every other failure leaves that file null.
// The kind's file set with its paths from the name file, nothing opened.
BankFileSet DescribeFileSet(BankKind kind, const NameFile& names);
// The roles of a kind's files in the order of their name-file lines.
std::span<const FileRole> RolesOf(BankKind kind);
// Whether a build of the kind writes (or creates) the role's file; the
// others are exports it reads.
bool IsWritten(FileRole role);
// The role's name alone: "ReferenceFile", "STOFF.AS2".
std::string_view RoleName(FileRole role);

BankFileSet SelectFileSet(BankKind kind, const NameFile& names, FileSystem& file_system,
                          Console& console);
void OpenFileSet(BankFileSet& set, FileSystem& file_system, Console& console);

}  // namespace morvex

#endif  // MORVEX_CONFIG_FILE_SET_H_
