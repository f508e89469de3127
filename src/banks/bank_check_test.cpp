/*
 * Builds a VLE and an LLE bank with the program's own build steps in an in-memory file system,
 * then damages them in one way per table row and compares what the check reports with the text
 * expected. Each row starts from a copy of the banks as built, changes the files or the name-file
 * lines, and runs the check through Check, which turns a ProgramEnd into its report and a normal
 * return into an empty string. The files are compared before and after each run, so a check that
 * wrote anything would fail even where its report is right. The numbers in the reports follow from
 * the two small exports below.
 */
#include "banks/bank_check.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "banks/lle_bank.h"
#include "banks/vle_bank.h"
#include "common/coding.h"
#include "common/failure.h"
#include "common/mem_file_system.h"
#include "dialogue/kind_table.h"
#include "support/kind_step.h"

namespace morvex {
namespace {

// Two VLE data sets of n=3 and two points each: 30 elements and two zero
// elements each, so that data set 2 starts at 33 and P is 65, both in
// record 1 of the PackedDataFile, of which each data set writes 2 records.
constexpr char kVleExport[] =
    "31  2      1.00    9    5    6    7\n"
    "       0.2       0.3      0.25      0.35      99.0\n"
    "       0.4       0.1      0.45      0.15      98.0\n"
    "31  2      1.00    9    5    6    7\n"
    "       0.2       0.3      0.25      0.35      99.0\n"
    "       0.4       0.1      0.45      0.15      98.0\n";
// Two LLE data sets of n=2, one point of one phase: 18 elements each, so
// that data set 2 starts at 19 and P is 37; each writes 11 records.
constexpr char kLleExport[] =
    "    2    1    1    0    0    1.0000    5    6\n"
    "    1     1.000  0.500000\n"
    "    2    1    1    0    0    2.0000    5    6\n"
    "    1     2.000  0.250000\n";

// The ending that every report of the check carries. The table leaves it out, and the comparison
// at the end of the test appends it to each expected report that is not empty.
constexpr char kRefused[] = "; NOTHING OF THIS PASS IS WRITTEN";

// A VLE and an LLE bank of two data sets each, built by the program, files
// named after their name-file line.
class BankCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int line = 1; line <= kNameFileLines; ++line) names_.set_name(line, Name(line));
    Build({BankKind::kVle, "", nullptr, BuildVleBank}, 9, kVleExport);
    Build({BankKind::kLle, "", nullptr, BuildLleBank}, 15, kLleExport);
  }

  static std::string Name(int line) { return "F" + std::to_string(line); }

  // Writes the export and the file of the line after it, then runs the build step as a create,
  // since no bank files exist yet. A failed ASSERT_EQ returns from this helper alone, so SetUp
  // still goes on to the next bank; GoogleTest then skips the test body because a fatal failure
  // was recorded.
  void Build(const KindRow& row, int export_line, const std::string& text) {
    files_.SetContents(Name(export_line), text);
    files_.SetContents(Name(export_line + 1), "    0\n");
    std::ostringstream out;
    std::ostringstream error;
    ASSERT_EQ(testing::RunKindStep(row, RunMode::kCreate, names_, files_, out, error), 0)
        << error.str();
  }

  // The report of the check, or "" when the pass may go on.
  std::string Check(std::initializer_list<int> kinds, RunMode mode) {
    KindSelection selected{};
    // Kinds are numbered from 1 and the selection is indexed from 0, so kind 3 (VLE) sets slot 2
    // and kind 4 (LLE) sets slot 3.
    for (int kind : kinds) selected[static_cast<size_t>(kind - 1)] = true;
    try {
      CheckBanksToExtend(names_, files_, selected, mode);
    } catch (const ProgramEnd& end) {
      // A wrong status does not stop the test here: the report is still returned and compared, so
      // one run shows both differences.
      EXPECT_EQ(end.status(), ExitStatus::kInconsistent);
      return std::string(end.report());
    }
    return "";
  }

  NameFile names_;
  MemFileSystem files_;
};

// Sets the first integer of a PointerFile record.
void SetPointer(MemFileSystem& files, const std::string& path, int64_t record, int64_t value) {
  std::string bytes = files.Contents(path);
  std::array<std::byte, 8> value_bytes{};
  EncodeI64(value_bytes, 0, value);
  // Records are 16 bytes and counted from 1, so record 9 starts at byte 128 and record 12 at byte
  // 176. The replacement is 8 bytes for 8 bytes, which keeps the second half of the record and the
  // file size. The record must already be in the file: a start beyond its end makes replace throw
  // std::out_of_range.
  bytes.replace(static_cast<size_t>(16 * (record - 1)), 8,
                reinterpret_cast<const char*>(value_bytes.data()), 8);
  files.SetContents(path, bytes);
}

// Cuts the file or lengthens it to exactly `size` bytes. The filler is not zero, so a check that
// read into the added bytes would meet a value that is plainly no count or position.
void Resize(MemFileSystem& files, const std::string& path, size_t size) {
  std::string bytes = files.Contents(path);
  bytes.resize(size, '\x7f');  // beyond the old end: leftovers of an interrupted run
  files.SetContents(path, bytes);
}

TEST_F(BankCheckTest, AnUpdateGoesOnOnlyOnABankWhoseFilesHoldWhatItsCountersCount) {
  // The sizes in the cases are worked out from these three, so a change of record layout stops the
  // test here and not in a puzzling report. F13 is two records of 2048 bytes, though its last
  // element, 64, ends at byte 128 with 2 bytes an element. F14 is two index records of 96 bytes.
  // F12 is twelve records of 16 bytes, so a cut to 184 leaves 11 whole records and 8 bytes of
  // record 12.
  ASSERT_EQ(files_.Contents("F13").size(), 4096u);
  ASSERT_EQ(files_.Contents("F14").size(), 192u);
  ASSERT_EQ(files_.Contents("F12").size(), 192u);
  using Change = std::function<void(NameFile&, MemFileSystem&)>;
  struct Case {
    const char* what;
    Change given;
    // The numbers behind an initializer_list live on here because `cases` is an aggregate
    // initialized in braces, which ties them to the array's lifetime. A Case copied to outlive
    // `cases` would be left pointing at numbers that are gone.
    std::initializer_list<int> kinds;
    RunMode mode;
    std::string report;  // "" goes on
  };
  // Exchanges two paths in the name file and leaves the files themselves alone. The first name is
  // copied because the next call overwrites it.
  const auto swap_lines = [](NameFile& names, int a, int b) {
    const std::string first = names.name(a);
    names.set_name(a, names.name(b));
    names.set_name(b, first);
  };
  // The rows that go on come first. Several of them also remove a file that would be reported if
  // the check looked at it, so an empty report shows that it stopped before that file. The rows
  // with a report follow, and their limits are worked out from P: with P at 65 and a packed header
  // of 10 elements, data set 2 may start at 55 at most, since 55 + 10 is 65, and a start at 57 is
  // reported.
  const Case cases[] = {
      {"both banks as built", [](NameFile&, MemFileSystem&) {}, {3, 4}, RunMode::kUpdate, ""},
      {"what an interrupted run leaves beyond the counters: records cut short included",
       [](NameFile&, MemFileSystem& f) {
         // Each file gets one whole record more and a part of another: 16 + 8 bytes here, then
         // 2048 + 100 and 96 + 50. A check that wanted exact sizes or whole multiples of the
         // record length would refuse this bank.
         Resize(f, "F12", 192 + 24);
         Resize(f, "F13", 4096 + 2048 + 100);
         Resize(f, "F14", 192 + 96 + 50);
       },
       {3},
       RunMode::kUpdate,
       ""},
      {"a create, which refuses a bank with data sets itself",
       [](NameFile&, MemFileSystem& f) { f.Remove("F13"); },
       {3},
       RunMode::kCreate,
       ""},
      {"a bank the pass does not build",
       [](NameFile&, MemFileSystem& f) { f.Remove("F13"); },
       {4},
       RunMode::kUpdate,
       ""},
      {"a new bank: no PointerFile yet",
       [](NameFile&, MemFileSystem& f) {
         f.Remove("F12");
         // Nine bytes are far fewer than the 128 that the counters asked for, but with the
         // PointerFile gone there is no counter to hold them against.
         f.SetContents("F13", "left over");
       },
       {3},
       RunMode::kUpdate,
       ""},
      {"an empty bank: record 9 says 0 data sets",
       [](NameFile&, MemFileSystem& f) {
         // Record 9 holds the number of the next data set, one above the count, so 1 means no data
         // sets. Record 10 still says 65, which shows that the count alone decides that nothing
         // needs checking.
         SetPointer(f, "F12", 9, 1);
         f.Remove("F13");
         f.Remove("F14");
       },
       {3},
       RunMode::kUpdate,
       ""},
      {"record 9 below 1: the build stops on it",
       [](NameFile&, MemFileSystem& f) {
         SetPointer(f, "F12", 9, 0);
         f.Remove("F13");
       },
       {3},
       RunMode::kUpdate,
       ""},
      {"record 10 not a position: the build stops on it",
       [](NameFile&, MemFileSystem& f) {
         // Record 9 still counts two data sets, so position 0 is what makes the check leave this
         // bank to the build.
         SetPointer(f, "F12", 10, 0);
         f.Remove("F13");
       },
       {3},
       RunMode::kUpdate,
       ""},
      {"record 9 beyond the records of the PointerFile: the build stops on it",
       [](NameFile&, MemFileSystem& f) {
         // A next number of 4 counts three data sets, whose last start position would be record
         // 13, one past the twelve in the file.
         SetPointer(f, "F12", 9, 4);
         f.Remove("F13");
       },
       {3},
       RunMode::kUpdate,
       ""},
      {"the PackedDataFile cut right after the last element stored",
       [](NameFile&, MemFileSystem& f) { Resize(f, "F13", 128); },
       {3},
       RunMode::kUpdate,
       ""},
      {"the PackedDataFile missing",
       [](NameFile&, MemFileSystem& f) { f.Remove("F13"); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PackedDataFile F13 (MORVEX.NAM LINE 13): THE FILE DOES NOT "
       "EXIST, BUT PointerFile RECORD 10 HOLDS 65 AS THE NEXT FREE POSITION: DATA SETS 1 TO 2 "
       "REACH ELEMENT 64, IN RECORD 1, SO THE FILE MUST HOLD AT LEAST 128 BYTES"},
      {"the PackedDataFile empty",
       [](NameFile&, MemFileSystem& f) { f.SetContents("F13", ""); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PackedDataFile F13 (MORVEX.NAM LINE 13): THE FILE IS EMPTY, BUT "
       "PointerFile RECORD 10 HOLDS 65 AS THE NEXT FREE POSITION: DATA SETS 1 TO 2 REACH "
       "ELEMENT 64, IN RECORD 1, SO THE FILE MUST HOLD AT LEAST 128 BYTES"},
      {"the PackedDataFile cut before the last element stored",
       [](NameFile&, MemFileSystem& f) { Resize(f, "F13", 127); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PackedDataFile F13 (MORVEX.NAM LINE 13): THE FILE HOLDS ONLY 127 "
       "BYTES OF RECORD 1, BUT PointerFile RECORD 10 HOLDS 65 AS THE NEXT FREE POSITION: DATA "
       "SETS 1 TO 2 REACH ELEMENT 64, IN RECORD 1, SO THE FILE MUST HOLD AT LEAST 128 BYTES"},
      {"the DataSetIndexFile missing",
       [](NameFile&, MemFileSystem& f) { f.Remove("F14"); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE DataSetIndexFile F14 (MORVEX.NAM LINE 14): THE FILE DOES NOT "
       "EXIST, BUT IT MUST HOLD AT LEAST 2 WHOLE RECORDS OF 96 BYTES: PointerFile RECORD 9 "
       "COUNTS 2 DATA SETS (THE NEXT DATA SET NUMBER 3), EACH WITH ITS INDEX RECORD"},
      {"the DataSetIndexFile cut inside the last index record",
       [](NameFile&, MemFileSystem& f) { Resize(f, "F14", 150); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE DataSetIndexFile F14 (MORVEX.NAM LINE 14): THE FILE HOLDS 1 "
       "WHOLE RECORD AND 54 BYTES OF RECORD 2, BUT IT MUST HOLD AT LEAST 2 WHOLE RECORDS OF 96 "
       "BYTES: PointerFile RECORD 9 COUNTS 2 DATA SETS (THE NEXT DATA SET NUMBER 3), EACH WITH "
       "ITS INDEX RECORD"},
      {"the PointerFile cut inside the start position of the last data set",
       [](NameFile&, MemFileSystem& f) { Resize(f, "F12", 184); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PointerFile F12 (MORVEX.NAM LINE 12): THE FILE HOLDS 11 WHOLE "
       "RECORDS AND 8 BYTES OF RECORD 12, BUT RECORD 9 COUNTS 2 DATA SETS (THE NEXT DATA SET "
       "NUMBER 3), WHOSE START POSITIONS ARE RECORDS 11 TO 12, SO IT MUST HOLD AT LEAST 12 WHOLE "
       "RECORDS"},
      {"a next free position before the end of any packed header",
       [](NameFile&, MemFileSystem& f) { SetPointer(f, "F12", 10, 5); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PointerFile F12 (MORVEX.NAM LINE 12): RECORD 10 HOLDS 5 AS THE "
       "NEXT FREE POSITION, BUT RECORD 9 COUNTS 2 DATA SETS (THE NEXT DATA SET NUMBER 3), EACH AT "
       "LEAST ITS PACKED HEADER OF 10 ELEMENTS, SO THE NEXT FREE POSITION LIES ABOVE 10"},
      {"the last data set starting where its header runs past the next free position",
       [](NameFile&, MemFileSystem& f) { SetPointer(f, "F12", 12, 57); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PointerFile F12 (MORVEX.NAM LINE 12): RECORD 12 HOLDS 57 AS THE "
       "START POSITION OF DATA SET 2, BUT ITS PACKED HEADER OF 10 ELEMENTS LIES BEFORE THE NEXT "
       "FREE POSITION 65 OF RECORD 10, SO IT STARTS FROM 1 TO 55"},
      {"the last data set starting at position 0",
       [](NameFile&, MemFileSystem& f) { SetPointer(f, "F12", 12, 0); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PointerFile F12 (MORVEX.NAM LINE 12): RECORD 12 HOLDS 0 AS THE "
       "START POSITION OF DATA SET 2, BUT ITS PACKED HEADER OF 10 ELEMENTS LIES BEFORE THE NEXT "
       "FREE POSITION 65 OF RECORD 10, SO IT STARTS FROM 1 TO 55"},
      {"an index record whose point count is not the packed header's",
       [](NameFile&, MemFileSystem& f) {
         std::string index = f.Contents("F14");
         // This is byte 16 of the second 96-byte record, the lowest byte of its pointCount. The
         // count was 2, so changing this one byte makes it 5 while the packed header still says 2.
         index[96 + 16] = 5;
         f.SetContents("F14", index);
       },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PackedDataFile F13 (MORVEX.NAM LINE 13): THE PACKED HEADER OF "
       "DATA SET 2 AT POSITION 33 (RECORD 1) HOLDS pointCount 2, BUT ITS INDEX RECORD, VLE "
       "DataSetIndexFile F14 (MORVEX.NAM LINE 14) RECORD 2, HOLDS pointCount 5"},
      // The index file reaches element 64, and the packed file holds two
      // index records; elements 33 to 42 of the index file are zero, and
      // "index record 2" takes its componentCount from the reals y2 and
      // pointValue1 of data set 2's first point, elements 49 to 52.
      {"the PackedDataFile and DataSetIndexFile lines swapped",
       [&](NameFile& n, MemFileSystem&) { swap_lines(n, 13, 14); },
       {3},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PackedDataFile F14 (MORVEX.NAM LINE 13): THE PACKED HEADER OF "
       "DATA SET 2 AT POSITION 33 (RECORD 1) HOLDS componentCount 0, BUT ITS INDEX RECORD, VLE "
       "DataSetIndexFile F13 (MORVEX.NAM LINE 14) RECORD 2, HOLDS componentCount "
       "4811533252943885107"},
      // LLE data set 2 packs n, np and the phase count where the VLE bank
      // has n, kindCode and np; its index record 2 is not where the VLE
      // bank's lies, 96 bytes into the file.
      {"the VLE bank named on the LLE bank's files",
       [&](NameFile& n, MemFileSystem&) {
         for (int line = 12; line <= 14; ++line) swap_lines(n, line, line + 6);
       },
       {3, 4},
       RunMode::kUpdate,
       " INCONSISTENT BANK: VLE PackedDataFile F19 (MORVEX.NAM LINE 13): THE PACKED HEADER OF "
       "DATA SET 2 AT POSITION 19 (RECORD 1) HOLDS componentCount 2, BUT ITS INDEX RECORD, VLE "
       "DataSetIndexFile F20 (MORVEX.NAM LINE 14) RECORD 2, HOLDS componentCount 0"},
      {"the LLE bank named on the VLE bank's files",
       [&](NameFile& n, MemFileSystem&) {
         // Here the sizes give it away: 192 bytes hold one LLE index record of 112 bytes and 80
         // bytes of the second. Kind 3 is not selected, because the VLE bank comes first and its
         // report would end the check.
         for (int line = 12; line <= 14; ++line) swap_lines(n, line, line + 6);
       },
       {4},
       RunMode::kUpdate,
       " INCONSISTENT BANK: LLE DataSetIndexFile F14 (MORVEX.NAM LINE 20): THE FILE HOLDS 1 "
       "WHOLE RECORD AND 80 BYTES OF RECORD 2, BUT IT MUST HOLD AT LEAST 2 WHOLE RECORDS OF 112 "
       "BYTES: PointerFile RECORD 9 COUNTS 2 DATA SETS (THE NEXT DATA SET NUMBER 3), EACH WITH "
       "ITS INDEX RECORD"},
      {"a later bank of the pass",
       [](NameFile&, MemFileSystem& f) { f.Remove("F19"); },
       {3, 4},
       RunMode::kUpdate,
       " INCONSISTENT BANK: LLE PackedDataFile F19 (MORVEX.NAM LINE 19): THE FILE DOES NOT "
       "EXIST, BUT PointerFile RECORD 10 HOLDS 37 AS THE NEXT FREE POSITION: DATA SETS 1 TO 2 "
       "REACH ELEMENT 36, IN RECORD 1, SO THE FILE MUST HOLD AT LEAST 72 BYTES"},
  };
  const NameFile names = names_;
  const std::map<std::string, std::string> built = files_.AllContents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    names_ = names;
    // A new file system drops whatever the case before left behind; writing the built files over
    // the old ones would not remove a file that had been added. The names are restored as well,
    // since the swaps change them.
    files_ = MemFileSystem();
    for (const auto& [path, bytes] : built) files_.SetContents(path, bytes);
    c.given(names_, files_);
    // Taken after the case's own change, so that a difference found below can come from the check
    // alone.
    const std::map<std::string, std::string> before = files_.AllContents();
    EXPECT_EQ(Check(c.kinds, c.mode), c.report.empty() ? "" : c.report + kRefused);
    EXPECT_EQ(files_.AllContents(), before) << "the check writes or creates nothing";
  }
}

}  // namespace
}  // namespace morvex
