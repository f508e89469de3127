// The plans of the eight kinds against the name file's table of lines, roles,
// ways of opening and record lengths, written down here once by hand; and
// the opening of a planned set by role.
#include "config/file_set.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/mem_file_system.h"

namespace morvex {
namespace {

NameFile NumberedNames() {
  NameFile names;
  for (int line = 1; line <= kNameFileLines; ++line) {
    names.set_name(line, "F" + std::to_string(line));
  }
  return names;
}

// Looks up single files by kind and role first, then walks the whole plans. The cases are a
// selection, so it is the walk that covers the lines left out of them.
TEST(FilePlanTest, EveryLineOfTheNameFileIsPlannedAsItsTableSays) {
  using R = FileRole;
  using S = OpenStatus;
  using F = FileForm;
  // Numbers and labels are literals rather than the constants of the code, so that a changed
  // constant or a swapped table entry fails here. The index lengths 96, 112, 128, 80 and 160 show
  // whether the table code, and not the kind number, chose them.
  const struct {
    int line;
    BankKind kind;
    R role;
    const char* label;
    F form;
    S status;
    int64_t record_length;  // 0: a file of lines
  } cases[] = {
      {2, BankKind::kComponentDirectory, R::kComponentInputFile, "ComponentInputFile",
       F::kTextInput, S::kOld, 0},
      {3, BankKind::kComponentDirectory, R::kStoffDat, "STOFF.DAT", F::kRecords, S::kUnknown, 1056},
      {4, BankKind::kComponentDirectory, R::kStoffAs1, "STOFF.AS1", F::kTextOutput, S::kUnknown, 0},
      {5, BankKind::kComponentDirectory, R::kStoffAs2, "STOFF.AS2", F::kTextOutput, S::kUnknown, 0},
      {6, BankKind::kComponentDirectory, R::kStoffAs3, "STOFF.AS3", F::kTextOutput, S::kUnknown, 0},
      {7, BankKind::kJournal, R::kJournalInputFile, "JournalInputFile", F::kTextInput, S::kOld, 0},
      {8, BankKind::kJournal, R::kJournalDat, "JOURNAL.DAT", F::kRecords, S::kUnknown, 72},
      {9, BankKind::kVle, R::kMixtureInputFile, "VLE MixtureInputFile", F::kTextInput, S::kOld, 0},
      {10, BankKind::kVle, R::kReferenceInputFile, "VLE ReferenceInputFile", F::kTextInput, S::kOld,
       0},
      {11, BankKind::kVle, R::kReferenceFile, "VLE ReferenceFile", F::kRecords, S::kUnknown, 76},
      {12, BankKind::kVle, R::kPointerFile, "VLE PointerFile", F::kRecords, S::kOld, 16},
      {13, BankKind::kVle, R::kPackedDataFile, "VLE PackedDataFile", F::kRecords, S::kUnknown,
       2048},
      {14, BankKind::kVle, R::kDataSetIndexFile, "VLE DataSetIndexFile", F::kRecords, S::kUnknown,
       96},
      {20, BankKind::kLle, R::kDataSetIndexFile, "LLE DataSetIndexFile", F::kRecords, S::kUnknown,
       112},
      {23, BankKind::kHe, R::kReferenceFile, "HE ReferenceFile", F::kRecords, S::kUnknown, 76},
      {26, BankKind::kHe, R::kDataSetIndexFile, "HE DataSetIndexFile", F::kRecords, S::kUnknown,
       128},
      {27, BankKind::kAct, R::kMixtureInputFile, "ACT MixtureInputFile", F::kTextInput, S::kOld, 0},
      {28, BankKind::kAct, R::kReferenceInputFile, "ACT ReferenceInputFile", F::kTextInput, S::kOld,
       0},
      {29, BankKind::kAct, R::kActWorkFile1, "ActWorkFile1", F::kRecords, S::kNew, 65},
      {30, BankKind::kAct, R::kActWorkFile2, "ActWorkFile2", F::kSequential, S::kNew, 0},
      {31, BankKind::kAct, R::kActWorkFile3, "ActWorkFile3", F::kSequential, S::kNew, 0},
      {32, BankKind::kAct, R::kReferenceFile, "ACT ReferenceFile", F::kRecords, S::kUnknown, 76},
      {33, BankKind::kAct, R::kPointerFile, "ACT PointerFile", F::kRecords, S::kOld, 16},
      {34, BankKind::kAct, R::kPackedDataFile, "ACT PackedDataFile", F::kRecords, S::kUnknown, 16},
      {35, BankKind::kAct, R::kDataSetIndexFile, "ACT DataSetIndexFile", F::kRecords, S::kUnknown,
       80},
      {40, BankKind::kGle, R::kPackedDataFile, "GLE PackedDataFile", F::kRecords, S::kUnknown,
       2048},
      {41, BankKind::kGle, R::kDataSetIndexFile, "GLE DataSetIndexFile", F::kRecords, S::kUnknown,
       160},
      {45, BankKind::kCpe, R::kPointerFile, "CPE PointerFile", F::kRecords, S::kOld, 16},
      {47, BankKind::kCpe, R::kDataSetIndexFile, "CPE DataSetIndexFile", F::kRecords, S::kUnknown,
       128},
  };
  const NameFile names = NumberedNames();
  for (const auto& c : cases) {
    // Names the failing case, since all of them share the same checks.
    SCOPED_TRACE(c.label);
    const FilePlan plan = PlanFileSet(c.kind, names);
    const PlannedFile& file = plan.Of(c.role);
    EXPECT_EQ(file.line, c.line);
    EXPECT_EQ(file.path, "F" + std::to_string(c.line));
    EXPECT_EQ(file.label, c.label);
    EXPECT_EQ(file.form, c.form);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.record_length, c.record_length);
    // Ties IsWritten to the form: what is not a text input must count as written.
    EXPECT_EQ(file.written, c.form != F::kTextInput);
    EXPECT_EQ(file.NamedPath(), file.path + " (MORVEX.NAM LINE " + std::to_string(c.line) + ")");
  }
  // Every line from 2 to 47 is one kind's, in the order of the lines.
  int next_line = 2;
  // The counter runs on across the kinds: directory 2 to 6, journal 7 and 8, VLE 9 to 14, LLE 15
  // to 20, HE 21 to 26, ACT 27 to 35, GLE 36 to 41, CPE 42 to 47. A gap, a repeat or a wrong order
  // in any plan breaks the count.
  for (int kind = 1; kind <= kKindCount; ++kind) {
    const FilePlan plan = PlanFileSet(static_cast<BankKind>(kind), names);
    for (const PlannedFile& file : plan.files) {
      EXPECT_EQ(file.line, next_line++) << kind;
    }
  }
  // Ends at 48 when the last file planned is on the last line of the name file.
  EXPECT_EQ(next_line, kNameFileLines + 1);
}

// Takes a VLE bank through its three outcomes of opening: files that open at once, a PointerFile
// that has to be created, and a PackedDataFile that is refused.
TEST(FilePlanTest, OpeningPutsEachFileUnderItsRoleAndNotesWhyOneIsMissing) {
  MemFileSystem file_system;
  const NameFile names = NumberedNames();
  // Both exports must exist because they are opened as old files. Opening does not read their
  // lines, and F12 is left out so that the PointerFile is made anew.
  file_system.SetContents("F9", "    0\n");
  file_system.SetContents("F10", "    0\n");
  file_system.Forbid("F13");
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream error;
  Console console(in, out, error);
  BankFileSet set = SelectFileSet(BankKind::kVle, names, file_system, console);
  EXPECT_EQ(set.Input(FileRole::kMixtureInputFile).path(), "F9");
  // 96 is the index length for table code 1, so the planned length has reached the open file.
  EXPECT_EQ(set.Records(FileRole::kDataSetIndexFile).record_length(), 96);
  // A new bank's PointerFile gets its ten records: 9 and 10 hold 1.
  EXPECT_EQ(set.Records(FileRole::kPointerFile).RecordCount(), 10);
  // The refused file is absent without having ended the program; opening went on to the index in
  // group 9.
  EXPECT_EQ(set.FindRecords(FileRole::kPackedDataFile), nullptr);
  try {
    // The MixtureInputFile is open and passes, so the report must name the second role.
    set.RequireOpen({FileRole::kMixtureInputFile, FileRole::kPackedDataFile});
    ADD_FAILURE() << "the PackedDataFile is not open";
  } catch (const ProgramEnd& end) {
    // The file is one the build writes and the reason is a refusal, so this is a failed write and
    // not an input error. The reason appears in capitals.
    EXPECT_EQ(end.status(), ExitStatus::kWriteFailed);
    EXPECT_EQ(end.report(),
              " CANNOT WRITE VLE PackedDataFile F13 (MORVEX.NAM LINE 13): PERMISSION DENIED");
  }
  // Closing first makes sure that whatever is still gathered has reached the file system before
  // the contents are compared.
  set.CloseAll();
  // Ten records of 16 bytes, all zero but for two. Records count from 1, so record 9 starts at
  // byte 8 * 16 = 128 and record 10 at 144. The 1 stands in the first byte of each because the
  // value is stored low byte first.
  std::string pointer(10 * 16, '\0');
  pointer[8 * 16] = '\1';
  pointer[9 * 16] = '\1';
  EXPECT_EQ(file_system.Contents("F12"), pointer);
}

}  // namespace
}  // namespace morvex
