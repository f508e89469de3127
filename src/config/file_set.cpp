#include "config/file_set.h"

#include <cassert>

#include "common/coding.h"
#include "common/failure.h"

namespace morvex {
namespace {

constexpr std::string_view kBankCodes = "VLELLE HEACTGLECPE";

// Descriptor entries for groups 1 to 10.
constexpr std::array<KindDescriptor, kKindCount> kDescriptors = {{
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 1 pure component directory
    {0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // 2 literature journal
    {0, 1, 0, 0, 0, 0, 1, 1, 1, 0},  // 3 VLE
    {0, 5, 0, 0, 0, 0, 5, 5, 5, 0},  // 4 LLE
    {0, 2, 0, 0, 0, 0, 2, 2, 2, 0},  // 5 HE
    {0, 4, 0, 0, 0, 0, 4, 4, 4, 0},  // 6 ACT
    {0, 3, 0, 0, 0, 0, 3, 3, 3, 0},  // 7 GLE
    {0, 6, 0, 0, 0, 0, 6, 6, 6, 0},  // 8 CPE
}};

// By table code 1 to 6: VLE, HE, GLE, ACT, LLE, CPE.
constexpr std::array<int64_t, 6> kPackedDataRecordLengths = {
    kPackedRecordLength, kPackedRecordLength, kPackedRecordLength,
    kActKeyRecordLength, kPackedRecordLength, kPackedRecordLength};
constexpr std::array<int64_t, 6> kDataSetIndexRecordLengths = {
    kVleIndexRecordLength, kHeIndexRecordLength,  kGleIndexRecordLength,
    kActIndexRecordLength, kLleIndexRecordLength, kCpeIndexRecordLength};

// Name-file lines of each mixture bank's six files, in bank order
// (MixtureInputFile, ReferenceInputFile, ReferenceFile, PointerFile,
// PackedDataFile, DataSetIndexFile); banks in menu order VLE to CPE.
constexpr std::array<std::array<int, 6>, 6> kBankNameLines = {{
    {9, 10, 11, 12, 13, 14},
    {15, 16, 17, 18, 19, 20},
    {21, 22, 23, 24, 25, 26},
    {27, 28, 32, 33, 34, 35},
    {36, 37, 38, 39, 40, 41},
    {42, 43, 44, 45, 46, 47},
}};

constexpr int kComponentInputLine = 2;
constexpr int kStoffDatLine = 3;
constexpr int kStoffAs1Line = 4;
constexpr int kJournalInputLine = 7;
constexpr int kJournalDatLine = 8;
constexpr int kActWorkFile1Line = 29;

// Number of the PointerFile's current-name slot for each mixture role.
int CurrentNameSlot(FileRole role) {
  switch (role) {
    case FileRole::kMixtureInputFile:
      return 1;
    case FileRole::kReferenceInputFile:
      return 2;
    case FileRole::kReferenceFile:
      return 3;
    case FileRole::kPointerFile:
      return 4;
    case FileRole::kPackedDataFile:
      return 5;
    case FileRole::kDataSetIndexFile:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

std::string_view RoleName(FileRole role) {
  switch (role) {
    case FileRole::kComponentInputFile:
      return "ComponentInputFile";
    case FileRole::kStoffDat:
      return "STOFF.DAT";
    case FileRole::kStoffAs1:
      return "STOFF.AS1";
    case FileRole::kStoffAs2:
      return "STOFF.AS2";
    case FileRole::kStoffAs3:
      return "STOFF.AS3";
    case FileRole::kJournalInputFile:
      return "JournalInputFile";
    case FileRole::kJournalDat:
      return "JOURNAL.DAT";
    case FileRole::kMixtureInputFile:
      return "MixtureInputFile";
    case FileRole::kReferenceInputFile:
      return "ReferenceInputFile";
    case FileRole::kReferenceFile:
      return "ReferenceFile";
    case FileRole::kPointerFile:
      return "PointerFile";
    case FileRole::kPackedDataFile:
      return "PackedDataFile";
    case FileRole::kDataSetIndexFile:
      return "DataSetIndexFile";
    case FileRole::kActWorkFile1:
      return "ActWorkFile1";
    case FileRole::kActWorkFile2:
      return "ActWorkFile2";
    case FileRole::kActWorkFile3:
      return "ActWorkFile3";
  }
  return "";
}

namespace {

int TableCodeOf(const BankFileSet& set) { return set.descriptor[8]; }  // group 9

std::unique_ptr<File> OpenPath(FileSystem& file_system, const std::string& path, OpenStatus status,
                               Access access, FileError* error) {
  return file_system.Open(path, status, access, error);
}

std::unique_ptr<TextInput> OpenInput(BankFileSet& set, FileSystem& file_system, FileRole role,
                                     FileError* error) {
  std::unique_ptr<File> file =
      OpenPath(file_system, set.Path(role), OpenStatus::kOld, Access::kRead, error);
  if (!file) {
    set.open_failures[role] = *error;
    return nullptr;
  }
  auto input = std::make_unique<TextInput>(set.Label(role), set.Path(role), std::move(file));
  input->set_where(set.Where(role));
  return input;
}

std::unique_ptr<RecordFile> OpenRecords(BankFileSet& set, FileSystem& file_system, FileRole role,
                                        OpenStatus status, int64_t record_length, std::byte fill,
                                        FileError* error) {
  std::unique_ptr<File> file =
      OpenPath(file_system, set.Path(role), status, Access::kReadWrite, error);
  if (!file) {
    set.open_failures[role] = *error;
    return nullptr;
  }
  auto records = std::make_unique<RecordFile>(set.Label(role), set.Path(role), std::move(file),
                                              record_length, fill);
  records->set_where(set.Where(role));
  return records;
}

std::unique_ptr<TextOutput> OpenOutput(BankFileSet& set, FileSystem& file_system, FileRole role) {
  FileError error;
  std::unique_ptr<File> file =
      OpenPath(file_system, set.Path(role), OpenStatus::kUnknown, Access::kReadWrite, &error);
  if (!file) {
    set.open_failures[role] = error;
    return nullptr;
  }
  auto output = std::make_unique<TextOutput>(set.Label(role), set.Path(role), std::move(file));
  output->set_where(set.Where(role));
  return output;
}

void OpenDirectoryGroup(BankFileSet& set, FileSystem& file_system) {
  FileError error;
  set.stoff_dat = OpenRecords(set, file_system, FileRole::kStoffDat, OpenStatus::kUnknown,
                              kStoffRecordLength, RecordFile::kBinaryFill, &error);
  set.component_input = OpenInput(set, file_system, FileRole::kComponentInputFile, &error);
  set.stoff_as1 = OpenOutput(set, file_system, FileRole::kStoffAs1);
  set.stoff_as2 = OpenOutput(set, file_system, FileRole::kStoffAs2);
  set.stoff_as3 = OpenOutput(set, file_system, FileRole::kStoffAs3);
}

void OpenReferenceGroup(BankFileSet& set, FileSystem& file_system, Console& console) {
  FileError error;
  set.reference_file = OpenRecords(set, file_system, FileRole::kReferenceFile, OpenStatus::kUnknown,
                                   kReferenceRecordLength, RecordFile::kTextFill, &error);
  set.reference_input = OpenInput(set, file_system, FileRole::kReferenceInputFile, &error);
  if (!set.reference_input) {
    console.Line("");
    console.Line(" CANNOT OPEN REFERENCE FILES");
  }
}

void OpenJournalGroup(BankFileSet& set, FileSystem& file_system) {
  FileError error;
  set.journal_input = OpenInput(set, file_system, FileRole::kJournalInputFile, &error);
  if (!set.journal_input) set.FailNotOpen(FileRole::kJournalInputFile);
  set.journal_dat = OpenRecords(set, file_system, FileRole::kJournalDat, OpenStatus::kUnknown,
                                kJournalRecordLength, RecordFile::kTextFill, &error);
}

[[noreturn]] void FailWorkFile(const BankFileSet& set, FileRole role, const FileError& error) {
  if (error.RefusesWriting()) FailWrite(set.Label(role), set.NamedPath(role), error.reason);
  FailInput({set.Label(role), set.NamedPath(role), 0}, 0, 0,
            "CANNOT BE CREATED (" + UpperCase(error.reason) +
                "); THE WORK FILES OF AN EARLIER ACT BUILD MUST BE REMOVED FIRST");
}

// A PointerFile with the records of an empty bank.
void WriteInitialPointerRecords(RecordFile& pointer_file) {
  std::array<std::byte, kPointerRecordLength> record{};
  for (int64_t number = 1; number <= kEmptyBankPointerRecords; ++number) {
    EncodeI64(record, 0, EmptyBankPointerValue(number));
    pointer_file.WriteRecord(number, record);
  }
  pointer_file.Flush();
}

void OpenInputAndPointerGroup(BankFileSet& set, FileSystem& file_system, Console& console) {
  FileError error;
  set.mixture_input = OpenInput(set, file_system, FileRole::kMixtureInputFile, &error);
  if (set.kind == BankKind::kAct) {
    set.act_work_file1 = OpenRecords(set, file_system, FileRole::kActWorkFile1, OpenStatus::kNew,
                                     kActWorkRecordLength, RecordFile::kTextFill, &error);
    if (!set.act_work_file1) FailWorkFile(set, FileRole::kActWorkFile1, error);
    set.act_work_file2 = OpenPath(file_system, set.Path(FileRole::kActWorkFile2), OpenStatus::kNew,
                                  Access::kReadWrite, &error);
    if (!set.act_work_file2) FailWorkFile(set, FileRole::kActWorkFile2, error);
    set.act_work_file3 = OpenPath(file_system, set.Path(FileRole::kActWorkFile3), OpenStatus::kNew,
                                  Access::kReadWrite, &error);
    if (!set.act_work_file3) FailWorkFile(set, FileRole::kActWorkFile3, error);
  }
  set.pointer_file = OpenRecords(set, file_system, FileRole::kPointerFile, OpenStatus::kOld,
                                 kPointerRecordLength, RecordFile::kBinaryFill, &error);
  if (set.pointer_file) return;
  set.pointer_file = OpenRecords(set, file_system, FileRole::kPointerFile, OpenStatus::kUnknown,
                                 kPointerRecordLength, RecordFile::kBinaryFill, &error);
  if (!set.pointer_file) {
    console.Line("");
    console.Line(" CANNOT OPEN POINTER FILES");
    return;
  }
  // Only a file that holds nothing yet is made an empty bank: an existing
  // PointerFile that could not be opened the first time keeps its counters.
  if (set.pointer_file->RecordCount() == 0) WriteInitialPointerRecords(*set.pointer_file);
}

}  // namespace

std::string_view BankCode(BankKind kind) {
  assert(IsMixtureBank(kind));
  return kBankCodes.substr(3 * static_cast<size_t>(static_cast<int>(kind) - 3), 3);
}

const KindDescriptor& DescriptorOf(BankKind kind) {
  return kDescriptors.at(static_cast<size_t>(static_cast<int>(kind) - 1));
}

int64_t PackedDataRecordLength(int table_code) {
  return kPackedDataRecordLengths.at(static_cast<size_t>(table_code - 1));
}

int64_t DataSetIndexRecordLength(int table_code) {
  return kDataSetIndexRecordLengths.at(static_cast<size_t>(table_code - 1));
}

std::string BankFileSet::Label(FileRole role) const {
  std::string label;
  if (CurrentNameSlot(role) != 0) {
    std::string_view code = BankCode(kind);
    label = std::string(code.substr(code.find_first_not_of(' '))) + " ";
  }
  label += RoleName(role);
  return label;
}

int BankFileSet::NameLine(FileRole role) const {
  int slot = CurrentNameSlot(role);
  if (slot != 0) {
    return kBankNameLines[static_cast<size_t>(static_cast<int>(kind) - 3)]
                         [static_cast<size_t>(slot - 1)];
  }
  switch (role) {
    case FileRole::kComponentInputFile:
      return kComponentInputLine;
    case FileRole::kStoffDat:
      return kStoffDatLine;
    case FileRole::kStoffAs1:
      return kStoffAs1Line;
    case FileRole::kStoffAs2:
      return kStoffAs1Line + 1;
    case FileRole::kStoffAs3:
      return kStoffAs1Line + 2;
    case FileRole::kJournalInputFile:
      return kJournalInputLine;
    case FileRole::kJournalDat:
      return kJournalDatLine;
    case FileRole::kActWorkFile1:
      return kActWorkFile1Line;
    case FileRole::kActWorkFile2:
      return kActWorkFile1Line + 1;
    default:
      return kActWorkFile1Line + 2;
  }
}

const std::string& BankFileSet::Path(FileRole role) const {
  int slot = CurrentNameSlot(role);
  if (slot != 0) return current_names[static_cast<size_t>(slot)];
  return names->name(NameLine(role));
}

std::string BankFileSet::Where(FileRole role) const {
  return std::string(" (") + kNameFileName + " LINE " + std::to_string(NameLine(role)) + ")";
}

std::string BankFileSet::NamedPath(FileRole role) const { return Path(role) + Where(role); }

void BankFileSet::FailNotOpen(FileRole role) const {
  auto failure = open_failures.find(role);
  if (failure == open_failures.end()) {
    FailInput({Label(role), NamedPath(role), 0}, 0, 0,
              "THE FILE IS NOT OPEN; IT IS NEEDED FOR THE BUILD");
  }
  if (IsWritten(role) && failure->second.RefusesWriting()) {
    FailWrite(Label(role), NamedPath(role), failure->second.reason);
  }
  FailInput(
      {Label(role), NamedPath(role), 0}, 0, 0,
      "CANNOT BE OPENED (" + UpperCase(failure->second.reason) + "); IT IS NEEDED FOR THE BUILD");
}

void BankFileSet::CloseAll() {
  if (component_input) component_input->Close();
  if (stoff_dat) stoff_dat->Close();
  for (auto* output : {&stoff_as1, &stoff_as2, &stoff_as3}) {
    if (*output) (*output)->Close();
  }
  if (journal_input) journal_input->Close();
  for (auto* records : {&journal_dat, &reference_file, &act_work_file1, &pointer_file,
                        &packed_data_file, &data_set_index_file}) {
    if (*records) (*records)->Close();
  }
  if (reference_input) reference_input->Close();
  if (mixture_input) mixture_input->Close();
  act_work_file2.reset();
  act_work_file3.reset();
}

std::span<const FileRole> RolesOf(BankKind kind) {
  using R = FileRole;
  static constexpr R kDirectory[] = {R::kComponentInputFile, R::kStoffDat, R::kStoffAs1,
                                     R::kStoffAs2, R::kStoffAs3};
  static constexpr R kJournal[] = {R::kJournalInputFile, R::kJournalDat};
  static constexpr R kBank[] = {R::kMixtureInputFile, R::kReferenceInputFile, R::kReferenceFile,
                                R::kPointerFile,      R::kPackedDataFile,     R::kDataSetIndexFile};
  static constexpr R kActBank[] = {
      R::kMixtureInputFile, R::kReferenceInputFile, R::kActWorkFile1,
      R::kActWorkFile2,     R::kActWorkFile3,       R::kReferenceFile,
      R::kPointerFile,      R::kPackedDataFile,     R::kDataSetIndexFile};
  switch (kind) {
    case BankKind::kComponentDirectory:
      return kDirectory;
    case BankKind::kJournal:
      return kJournal;
    case BankKind::kAct:
      return kActBank;
    default:
      return kBank;
  }
}

bool IsWritten(FileRole role) {
  switch (role) {
    case FileRole::kComponentInputFile:
    case FileRole::kJournalInputFile:
    case FileRole::kMixtureInputFile:
    case FileRole::kReferenceInputFile:
      return false;
    default:
      return true;
  }
}

BankFileSet DescribeFileSet(BankKind kind, const NameFile& names) {
  BankFileSet set;
  set.kind = kind;
  set.descriptor = DescriptorOf(kind);
  set.names = &names;
  if (IsMixtureBank(kind)) {
    const auto& lines = kBankNameLines[static_cast<size_t>(static_cast<int>(kind) - 3)];
    for (size_t slot = 1; slot <= 6; ++slot) set.current_names[slot] = names.name(lines[slot - 1]);
  }
  return set;
}

BankFileSet SelectFileSet(BankKind kind, const NameFile& names, FileSystem& file_system,
                          Console& console) {
  BankFileSet set = DescribeFileSet(kind, names);
  OpenFileSet(set, file_system, console);
  return set;
}

void OpenFileSet(BankFileSet& set, FileSystem& file_system, Console& console) {
  for (int group = 1; group <= 10; ++group) {
    int16_t entry = set.descriptor[static_cast<size_t>(group - 1)];
    if (entry == 0) continue;
    FileError error;
    switch (group) {
      case 1:
        OpenDirectoryGroup(set, file_system);
        break;
      case 2:
        OpenReferenceGroup(set, file_system, console);
        break;
      case 3:
        OpenJournalGroup(set, file_system);
        break;
      case 7:
        OpenInputAndPointerGroup(set, file_system, console);
        break;
      case 8:
        set.packed_data_file =
            OpenRecords(set, file_system, FileRole::kPackedDataFile, OpenStatus::kUnknown,
                        PackedDataRecordLength(entry), RecordFile::kBinaryFill, &error);
        break;
      case 9:
        set.data_set_index_file = OpenRecords(
            set, file_system, FileRole::kDataSetIndexFile, OpenStatus::kUnknown,
            DataSetIndexRecordLength(TableCodeOf(set)), RecordFile::kBinaryFill, &error);
        break;
      default:
        break;
    }
  }
}

}  // namespace morvex
