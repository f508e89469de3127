/*
 * Plans and opens the files of one kind, that is the component directory, the journal or a mixture
 * bank. PlanFileSet turns a kind into a FilePlan, with a name-file line, path, label, form and
 * background mode for each role, and opens nothing. OpenFileSet then walks the kind's descriptor
 * group by group and puts each file it opens into the BankFileSet. Many failed opens are only
 * noted in the set, and end the run when a build asks for that role through Records, Input,
 * Output, TakeSequential or RequireOpen. The set's background settings must be in place before the
 * files are opened.
 */
#include "config/file_set.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <utility>

#include "common/background_file.h"
#include "common/coding.h"
#include "common/failure.h"

namespace morvex {
namespace {

// Three characters a bank, in the order of kinds 3 to 8. HE is padded with a leading blank to keep
// the stride, and FileLabel strips that blank again.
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
// Table codes do not follow the order of the kinds: LLE is kind 4 but has table code 5, so its
// length stands fifth here. Index this with the code from TableCodeOf, not with the kind.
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

// The place of a mixture bank's own roles in kBankNameLines; -1 for the
// roles of the directory, the journal and the ACT work files.
int BankSlot(FileRole role) {
  switch (role) {
    case FileRole::kMixtureInputFile:
      return 0;
    case FileRole::kReferenceInputFile:
      return 1;
    case FileRole::kReferenceFile:
      return 2;
    case FileRole::kPointerFile:
      return 3;
    case FileRole::kPackedDataFile:
      return 4;
    case FileRole::kDataSetIndexFile:
      return 5;
    default:
      return -1;
  }
}

int NameLineOf(BankKind kind, FileRole role) {
  if (int slot = BankSlot(role); slot >= 0) {
    return kBankNameLines[static_cast<size_t>(static_cast<int>(kind) - 3)]
                         [static_cast<size_t>(slot)];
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

// The roles of a kind's files in the order of their name-file lines.
std::span<const FileRole> RolesOf(BankKind kind) {
  using R = FileRole;
  // These arrays must be static: the returned span only points at them and would dangle if they
  // ended with the call.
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
  // Reached only for a value that is none of the enumerators; each role above returns its own
  // name.
  return "";
}

namespace {

// The code is 1 to 6 for a mixture bank, for example 5 for LLE. The directory and the journal have
// 0 there, which the record length functions refuse by throwing, so SetForm asks for it only at
// roles that mixture banks alone have.
int TableCodeOf(BankKind kind) { return DescriptorOf(kind)[8]; }  // group 9

// The packed banks' export is read ahead of the reader that finds its data
// sets and their PackedDataFile written behind the build, as their durable
// commits let it be; every other file reads and writes on its owner's thread.
FileBackground BackgroundOf(BankKind kind, FileRole role) {
  // The directory, the journal and ACT use no background work at all, whichever role is asked for.
  if (!IsMixtureBank(kind) || kind == BankKind::kAct) return FileBackground::kNone;
  if (role == FileRole::kMixtureInputFile) return FileBackground::kReadAhead;
  if (role == FileRole::kPackedDataFile) return FileBackground::kWriteBehind;
  return FileBackground::kNone;
}

// How a role's file is opened and what its records are.
void SetForm(BankKind kind, PlannedFile& file) {
  // Sets all four fields a RecordFile needs. The text and sequential forms set only form and
  // status, since OpenPlanned reads the record length and fill for kRecords alone.
  auto records = [&file](OpenStatus status, int64_t length, std::byte fill) {
    file.form = FileForm::kRecords;
    file.status = status;
    file.record_length = length;
    file.fill = fill;
  };
  switch (file.role) {
    case FileRole::kComponentInputFile:
    case FileRole::kJournalInputFile:
    case FileRole::kMixtureInputFile:
    case FileRole::kReferenceInputFile:
      file.form = FileForm::kTextInput;
      file.status = OpenStatus::kOld;
      break;
    case FileRole::kStoffAs1:
    case FileRole::kStoffAs2:
    case FileRole::kStoffAs3:
      file.form = FileForm::kTextOutput;
      file.status = OpenStatus::kUnknown;
      break;
    case FileRole::kActWorkFile2:
    case FileRole::kActWorkFile3:
      file.form = FileForm::kSequential;
      // With kNew a work file left by an earlier ACT build makes the open fail, and FailWorkFile
      // then tells the user to remove it.
      file.status = OpenStatus::kNew;
      break;
    case FileRole::kStoffDat:
      records(OpenStatus::kUnknown, kStoffRecordLength, RecordFile::kBinaryFill);
      break;
    case FileRole::kJournalDat:
      records(OpenStatus::kUnknown, kJournalRecordLength, RecordFile::kTextFill);
      break;
    case FileRole::kReferenceFile:
      records(OpenStatus::kUnknown, kReferenceRecordLength, RecordFile::kTextFill);
      break;
    case FileRole::kActWorkFile1:
      records(OpenStatus::kNew, kActWorkRecordLength, RecordFile::kTextFill);
      break;
    case FileRole::kPointerFile:
      // Opened as an existing file first, so that a missing PointerFile shows up as a failure.
      // OpenInputAndPointerGroup then tries kUnknown and fills the file if it is empty; with
      // kUnknown here that step would never be reached for a new bank.
      records(OpenStatus::kOld, kPointerRecordLength, RecordFile::kBinaryFill);
      break;
    case FileRole::kPackedDataFile:
      records(OpenStatus::kUnknown, PackedDataRecordLength(TableCodeOf(kind)),
              RecordFile::kBinaryFill);
      break;
    case FileRole::kDataSetIndexFile:
      records(OpenStatus::kUnknown, DataSetIndexRecordLength(TableCodeOf(kind)),
              RecordFile::kBinaryFill);
      break;
  }
}

// Opens one planned file with the status `status` and puts it into the set;
// false (and the failure noted) when it cannot be opened.
bool OpenPlanned(BankFileSet& set, FileSystem& file_system, FileRole role, OpenStatus status,
                 FileError* error) {
  const PlannedFile& planned = set.Planned(role);
  const Access access = planned.form == FileForm::kTextInput ? Access::kRead : Access::kReadWrite;
  std::unique_ptr<File> file = file_system.Open(planned.path, status, access, error);
  if (!file) {
    // The set keeps its own copy of the failure, so that FailNotOpen can give the reason long
    // after this call, while the caller still has the error to act on at once.
    set.NoteFailure(role, *error);
    return false;
  }
  // The wrapping comes before the reader or record file is made, so these work on a File in the
  // same way with or without a pool. Read-ahead needs only a pool; write-behind also needs the
  // set's write_behind flag, without which the PackedDataFile is written directly.
  if (ThreadPool* pool = set.background.pool) {
    if (planned.background == FileBackground::kReadAhead) {
      file = ReadAheadFile(*pool, std::move(file));
    } else if (planned.background == FileBackground::kWriteBehind && set.background.write_behind) {
      file = WriteBehindFile(*pool, std::move(file));
    }
  }
  switch (planned.form) {
    case FileForm::kTextInput: {
      auto input = std::make_unique<TextInput>(planned.label, planned.path, std::move(file));
      input->set_where(planned.Where());
      set.Put(role, std::move(input));
      break;
    }
    case FileForm::kTextOutput: {
      auto output = std::make_unique<TextOutput>(planned.label, planned.path, std::move(file));
      output->set_where(planned.Where());
      set.Put(role, std::move(output));
      break;
    }
    case FileForm::kRecords: {
      auto records = std::make_unique<RecordFile>(planned.label, planned.path, std::move(file),
                                                  planned.record_length, planned.fill);
      records->set_where(planned.Where());
      set.Put(role, std::move(records));
      break;
    }
    case FileForm::kSequential:
      // Kept as a bare File with no label or record form; the build takes it out with
      // TakeSequential.
      set.Put(role, std::move(file));
      break;
  }
  return true;
}

// Opens with the status the plan gives. The local error may be dropped, as a failure is also noted
// in the set.
bool OpenPlanned(BankFileSet& set, FileSystem& file_system, FileRole role) {
  FileError error;
  return OpenPlanned(set, file_system, role, set.Planned(role).status, &error);
}

// No result is checked: a file that fails leaves the rest to be opened, and its noted failure is
// reported once the build asks for it.
void OpenDirectoryGroup(BankFileSet& set, FileSystem& file_system) {
  for (FileRole role : {FileRole::kStoffDat, FileRole::kComponentInputFile, FileRole::kStoffAs1,
                        FileRole::kStoffAs2, FileRole::kStoffAs3}) {
    OpenPlanned(set, file_system, role);
  }
}

// The console message depends on the ReferenceInputFile alone. A ReferenceFile that fails is only
// noted in the set, and neither failure ends the run here.
void OpenReferenceGroup(BankFileSet& set, FileSystem& file_system, Console& console) {
  OpenPlanned(set, file_system, FileRole::kReferenceFile);
  if (!OpenPlanned(set, file_system, FileRole::kReferenceInputFile)) {
    console.Line("");
    console.Line(" CANNOT OPEN REFERENCE FILES");
  }
}

void OpenJournalGroup(BankFileSet& set, FileSystem& file_system) {
  if (!OpenPlanned(set, file_system, FileRole::kJournalInputFile)) {
    // Ends the run before JOURNAL.DAT is opened, so a missing export leaves that file untouched.
    // OpenPlanned has just noted the failure, so the message carries its reason.
    set.FailNotOpen(FileRole::kJournalInputFile);
  }
  OpenPlanned(set, file_system, FileRole::kJournalDat);
}

// Tells a place that refuses writing from the other failures, since removing old work files would
// not help there.
[[noreturn]] void FailWorkFile(const PlannedFile& file, const FileError& error) {
  if (error.RefusesWriting()) FailWrite(file.label, file.NamedPath(), error.reason);
  FailInput({file.label, file.NamedPath(), 0}, 0, 0,
            "CANNOT BE CREATED (" + UpperCase(error.reason) +
                "); THE WORK FILES OF AN EARLIER ACT BUILD MUST BE REMOVED FIRST");
}

// A PointerFile with the records of an empty bank.
void WriteInitialPointerRecords(RecordFile& pointer_file) {
  // One zeroed buffer serves all the records. Only the integer at offset 0 changes from one to the
  // next, so the rest of each record stays zero. Record numbers start at 1.
  std::array<std::byte, kPointerRecordLength> record{};
  for (int64_t number = 1; number <= kEmptyBankPointerRecords; ++number) {
    EncodeI64(record, 0, EmptyBankPointerValue(number));
    pointer_file.WriteRecord(number, record);
  }
  pointer_file.Flush();
}

// The order matters for ACT: a work file that cannot be created ends the run before the
// PointerFile is opened or filled. A MixtureInputFile that fails is only noted.
void OpenInputAndPointerGroup(BankFileSet& set, FileSystem& file_system, Console& console) {
  OpenPlanned(set, file_system, FileRole::kMixtureInputFile);
  if (set.plan.kind == BankKind::kAct) {
    for (FileRole role :
         {FileRole::kActWorkFile1, FileRole::kActWorkFile2, FileRole::kActWorkFile3}) {
      FileError error;
      if (!OpenPlanned(set, file_system, role, OpenStatus::kNew, &error)) {
        FailWorkFile(set.Planned(role), error);
      }
    }
  }
  if (OpenPlanned(set, file_system, FileRole::kPointerFile)) return;
  FileError error;
  // If this second attempt fails too, its error replaces the first one in the set, and FailNotOpen
  // will report the later reason.
  if (!OpenPlanned(set, file_system, FileRole::kPointerFile, OpenStatus::kUnknown, &error)) {
    console.Line("");
    console.Line(" CANNOT OPEN POINTER FILES");
    return;
  }
  // Only a file that holds nothing yet is made an empty bank: an existing
  // PointerFile that could not be opened the first time keeps its counters.
  RecordFile& pointer_file = set.Records(FileRole::kPointerFile);
  if (pointer_file.RecordCount() == 0) WriteInitialPointerRecords(pointer_file);
}

}  // namespace

// Kind 5 starts at character 6 and gives " HE", blank included. A kind below 3 would wrap to a
// huge offset.
std::string_view BankCode(BankKind kind) {
  assert(IsMixtureBank(kind));
  return kBankCodes.substr(3 * static_cast<size_t>(static_cast<int>(kind) - 3), 3);
}

const KindDescriptor& DescriptorOf(BankKind kind) {
  return kDescriptors.at(static_cast<size_t>(static_cast<int>(kind) - 1));
}

// Codes run from 1 to 6; code 4 (ACT) reads place 3, the one length that differs. Code 0 wraps to
// a huge index, and at() throws std::out_of_range.
int64_t PackedDataRecordLength(int table_code) {
  return kPackedDataRecordLengths.at(static_cast<size_t>(table_code - 1));
}

int64_t DataSetIndexRecordLength(int table_code) {
  return kDataSetIndexRecordLengths.at(static_cast<size_t>(table_code - 1));
}

// The result goes into PlannedFile::written, by which FailNotOpen decides whether a refusal may be
// reported as a write failure.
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

std::string PlannedFile::Where() const {
  return std::string(" (") + kNameFileName + " LINE " + std::to_string(line) + ")";
}

// The role must belong to the plan's kind: a plan holds only what RolesOf lists, so a journal plan
// has no PointerFile to find.
const PlannedFile& FilePlan::Of(FileRole role) const {
  auto found = std::find_if(files.begin(), files.end(),
                            [role](const PlannedFile& file) { return file.role == role; });
  assert(found != files.end());
  return *found;
}

PlannedFile& FilePlan::Of(FileRole role) {
  // The cast is sound because this overload is called on a plan that is not const; it only shares
  // the search above.
  return const_cast<PlannedFile&>(std::as_const(*this).Of(role));
}

// Roles with a bank slot get the bank's code in front, as in "HE PointerFile". ACT work files have
// no slot and stay plain, as in "ActWorkFile1".
std::string FileLabel(BankKind kind, FileRole role) {
  std::string label;
  if (BankSlot(role) >= 0) {
    std::string_view code = BankCode(kind);
    label = std::string(code.substr(code.find_first_not_of(' '))) + " ";
  }
  return label + std::string(RoleName(role));
}

FilePlan PlanFileSet(BankKind kind, const NameFile& names) {
  FilePlan plan;
  plan.kind = kind;
  for (FileRole role : RolesOf(kind)) {
    PlannedFile file;
    file.role = role;
    file.line = NameLineOf(kind, role);
    file.label = FileLabel(kind, role);
    file.path = names.name(file.line);
    file.written = IsWritten(role);
    // The role must be set before this call, since SetForm picks form, status and record length
    // from it.
    SetForm(kind, file);
    file.background = BackgroundOf(kind, role);
    plan.files.push_back(std::move(file));
  }
  return plan;
}

// Gives null for a file that is not open, for callers that can do without it; Records ends the run
// instead.
RecordFile* BankFileSet::FindRecords(FileRole role) const { return At(role).records.get(); }

RecordFile& BankFileSet::Records(FileRole role) const {
  if (!At(role).records) FailNotOpen(role);
  return *At(role).records;
}

TextInput& BankFileSet::Input(FileRole role) const {
  if (!At(role).input) FailNotOpen(role);
  return *At(role).input;
}

TextOutput& BankFileSet::Output(FileRole role) const {
  if (!At(role).output) FailNotOpen(role);
  return *At(role).output;
}

std::unique_ptr<File> BankFileSet::TakeSequential(FileRole role) {
  if (!At(role).sequential) FailNotOpen(role);
  // Ownership leaves the set, so the role counts as not open from here on: a second call, or
  // RequireOpen for it, fails.
  return std::move(At(role).sequential);
}

// Lets a build check its files before it starts work. The first role in the list that is not open
// is the one reported.
void BankFileSet::RequireOpen(std::initializer_list<FileRole> roles) const {
  for (FileRole role : roles) {
    const OpenFile& file = At(role);
    if (!file.records && !file.input && !file.output && !file.sequential) FailNotOpen(role);
  }
}

void BankFileSet::FailNotOpen(FileRole role) const {
  const PlannedFile& file = Planned(role);
  const std::optional<FileError>& failure = At(role).failure;
  // No failure is noted when the file was never tried, or was opened and then taken or dropped, so
  // no reason can be given.
  if (!failure) {
    FailInput({file.label, file.NamedPath(), 0}, 0, 0,
              "THE FILE IS NOT OPEN; IT IS NEEDED FOR THE BUILD");
  }
  if (file.written && failure->RefusesWriting()) {
    FailWrite(file.label, file.NamedPath(), failure->reason);
  }
  FailInput({file.label, file.NamedPath(), 0}, 0, 0,
            "CANNOT BE OPENED (" + UpperCase(failure->reason) + "); IT IS NEEDED FOR THE BUILD");
}

void BankFileSet::Put(FileRole role, std::unique_ptr<RecordFile> file) {
  At(role).records = std::move(file);
}
void BankFileSet::Put(FileRole role, std::unique_ptr<TextInput> file) {
  At(role).input = std::move(file);
}
void BankFileSet::Put(FileRole role, std::unique_ptr<TextOutput> file) {
  At(role).output = std::move(file);
}
void BankFileSet::Put(FileRole role, std::unique_ptr<File> file) {
  At(role).sequential = std::move(file);
}
// A later failure replaces an earlier one. Put does not clear it, which does no harm to a reopened
// file, as the accessors look for the open file first.
void BankFileSet::NoteFailure(FileRole role, FileError error) {
  At(role).failure = std::move(error);
}

// Destroys the file objects without the explicit Close that CloseAll makes, and leaves a noted
// failure in place.
void BankFileSet::Drop(FileRole role) {
  OpenFile& file = At(role);
  file.records.reset();
  file.input.reset();
  file.output.reset();
  file.sequential.reset();
}

void BankFileSet::CloseAll() {
  using R = FileRole;
  // The order in which what is still gathered reaches the disk, so that the
  // first file that cannot take it is the one reported.
  static constexpr R kCloseOrder[] = {
      R::kComponentInputFile, R::kStoffDat,         R::kStoffAs1,       R::kStoffAs2,
      R::kStoffAs3,           R::kJournalInputFile, R::kJournalDat,     R::kReferenceFile,
      R::kActWorkFile1,       R::kPointerFile,      R::kPackedDataFile, R::kDataSetIndexFile,
      R::kReferenceInputFile, R::kMixtureInputFile, R::kActWorkFile2,   R::kActWorkFile3};
  // Goes through the roles of every kind; those the set never opened hold nothing and are passed
  // over. Closed objects stay in the set, and only the sequential files are let go.
  for (FileRole role : kCloseOrder) {
    OpenFile& file = At(role);
    if (file.records) file.records->Close();
    if (file.input) file.input->Close();
    if (file.output) file.output->Close();
    file.sequential.reset();
  }
}

BankFileSet SelectFileSet(BankKind kind, const NameFile& names, FileSystem& file_system,
                          Console& console, BackgroundWork background) {
  BankFileSet set(PlanFileSet(kind, names));
  // Must come before OpenFileSet: OpenPlanned reads these settings at each open, and a file
  // already opened is not wrapped later.
  set.background = background;
  OpenFileSet(set, file_system, console);
  return set;
}

void OpenFileSet(BankFileSet& set, FileSystem& file_system, Console& console) {
  const KindDescriptor& descriptor = DescriptorOf(set.plan.kind);
  for (int group = 1; group <= 10; ++group) {
    // Only zero or not counts here; the value itself matters to TableCodeOf. VLE has entries in
    // groups 2, 7, 8 and 9, so its reference files open first, then the export and PointerFile,
    // then the PackedDataFile and the DataSetIndexFile.
    if (descriptor[static_cast<size_t>(group - 1)] == 0) continue;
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
        OpenPlanned(set, file_system, FileRole::kPackedDataFile);
        break;
      case 9:
        OpenPlanned(set, file_system, FileRole::kDataSetIndexFile);
        break;
      default:
        break;
    }
  }
}

}  // namespace morvex
