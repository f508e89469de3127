#include "banks/mixture_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "banks/gle_bank.h"
#include "banks/he_bank.h"
#include "banks/lle_bank.h"
#include "banks/vle_bank.h"
#include "common/mem_file_system.h"
#include "common/record_file.h"
#include "common/thread_pool.h"
#include "config/file_set.h"
#include "dialogue/kind_table.h"
#include "dialogue/main_loop.h"
#include "directory/reference_file.h"
#include "support/kind_step.h"

namespace morvex {
namespace {

// A VLE build on an in-memory file system, as the dialogue runs it.
class VleBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int line = 1; line <= kNameFileLines; ++line) {
      names_.set_name(line, "F" + std::to_string(line));
    }
    file_system_.SetContents("F10", "    0\n");  // the reference export
  }

  // Runs one VLE build of `export_text`; returns the exit status it ends
  // with (0 when it returns normally) and keeps the console output.
  int Build(const std::string& export_text, RunMode mode) {
    return BuildAs({BankKind::kVle, "", nullptr, BuildVleBank}, export_text, mode);
  }
  int BuildAs(const KindRow& row, const std::string& export_text, RunMode mode) {
    file_system_.SetContents("F9", export_text);
    out_.str("");
    error_.str("");
    return testing::RunKindStep(row, mode, names_, file_system_, out_, error_, options_);
  }

  // The bank's three files: PointerFile, PackedDataFile, DataSetIndexFile.
  std::array<std::string, 3> Bank() const {
    return {file_system_.Contents("F12"), file_system_.Contents("F13"),
            file_system_.Contents("F14")};
  }
  void SetBank(const std::array<std::string, 3>& bank) {
    file_system_.SetContents("F12", bank[0]);
    file_system_.SetContents("F13", bank[1]);
    file_system_.SetContents("F14", bank[2]);
  }

  NameFile names_;
  MemFileSystem file_system_;
  BuildOptions options_;  // how the builds run
  std::ostringstream out_;
  std::ostringstream error_;
};

// Two data sets: n=2 with three points, n=4 kind 9 with 150 points (so that
// it reaches over several blocks).
std::string TwoDataSets() {
  std::string text = "  _# two data sets\n";
  text += "21  3    101.33    7    1    2    0    0    12  34\n";
  text += "       0.1      0.44      86.4         0\n";
  text += "       0.5      0.63      80.0         0\n";
  text += "       0.9      0.88      78.4         0\n";
  text += "49150      2.50    8    1    2    3    4\n";
  for (int i = 0; i < 150; ++i) {
    text += "       0.1       0.2       0.3       0.4       0.5       0.6     " +
            std::to_string(300 + i) + "       1.5\n";
  }
  return text;
}

std::string OneDataSet() {
  return "31  2      1.00    9    5    6    7\n"
         "       0.2       0.3      0.25      0.35      99.0\n"
         "       0.4       0.1      0.45      0.15      98.0\n";
}

TEST_F(VleBuildTest, EveryFailingWriteOfAnAppendLeavesTheBankAtItsLastCommit) {
  ASSERT_EQ(Build(TwoDataSets(), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> before = Bank();
  ASSERT_EQ(Build(OneDataSet(), RunMode::kUpdate), 0) << error_.str();
  const std::array<std::string, 3> after = Bank();
  ASSERT_NE(before[0], after[0]);

  int failures_seen = 0;
  for (int k = 1; k <= 40; ++k) {
    SetBank(before);
    file_system_.FailFromWrite(k);
    int status = Build(OneDataSet(), RunMode::kUpdate);
    file_system_.FailFromWrite(0);
    if (status == 0) break;  // the append needs fewer than k writes
    ++failures_seen;
    EXPECT_EQ(status, 5) << "write " << k;
    EXPECT_NE(error_.str().find("CANNOT WRITE"), std::string::npos) << error_.str();
    std::array<std::string, 3> left = Bank();
    // The counters are those before the append or those after it, never a mix.
    std::string counters = left[0].substr(128, 32);
    EXPECT_TRUE(counters == before[0].substr(128, 32) || counters == after[0].substr(128, 32))
        << "write " << k;
    // Every data set stored before stays: its elements and its index record.
    EXPECT_EQ(left[0].substr(0, 128), before[0].substr(0, 128)) << "write " << k;
    EXPECT_EQ(left[0].substr(160, before[0].size() - 160),
              before[0].substr(160, before[0].size() - 160))
        << "write " << k;
    EXPECT_EQ(left[2].substr(0, before[2].size()), before[2]) << "write " << k;
    // The next run appends cleanly where the last commit left the bank.
    if (counters == before[0].substr(128, 32)) {
      ASSERT_EQ(Build(OneDataSet(), RunMode::kUpdate), 0) << "write " << k << error_.str();
      std::array<std::string, 3> next = Bank();
      EXPECT_EQ(next[0], after[0]) << "write " << k;
      EXPECT_EQ(next[2], after[2]) << "write " << k;
      EXPECT_EQ(next[1], after[1]) << "write " << k;
    }
  }
  // Blocks, record 10+N, the index record and the counters: every one failed once.
  EXPECT_EQ(failures_seen, 4);
}

// Many data sets of one component each, so that a build spans several
// commit points; data set `bad` (from 1) holds a letter in its data line.
// Where ManyDataSets puts its one bad field: in the data line, or in a
// field of the header line that finding the data set does not read (the
// header value, the third component number).
enum class BadField { kDataLine, kHeaderValue, kThirdComponent };

std::string ManyDataSets(int count, int bad = 0, BadField where = BadField::kDataLine) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (i == bad && where == BadField::kHeaderValue) {
      text += "11  1      1.X\n";
    } else if (i == bad && where == BadField::kThirdComponent) {
      text += "31  1      1.00    7    1    2    X\n";
    } else {
      text += "11  1\n";
    }
    text += i == bad && where == BadField::kDataLine
                ? "       1.X\n"
                : "      " + std::to_string(1000 + i % 9000) + "\n";
  }
  return text;
}

int64_t NextNumber(const std::string& pointer_file) {
  int64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = value * 256 + static_cast<unsigned char>(pointer_file[128 + i]);
  return value;
}

TEST_F(VleBuildTest, AnInputErrorLateInABigExportKeepsEveryDataSetBeforeIt) {
  ASSERT_EQ(Build(ManyDataSets(3000), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> whole = Bank();
  ASSERT_EQ(NextNumber(whole[0]), 3001);

  // The header line of data set 2500 is line 4999 of the export.
  const struct {
    BadField where;
    std::string report;
  } kCases[] = {
      {BadField::kDataLine, "F9 LINE 5000 COLUMNS 1-10: \"1.X\" IS NOT A NUMBER"},
      {BadField::kHeaderValue, "F9 LINE 4999 COLUMNS 6-15: \"1.X\" IS NOT A NUMBER"},
      {BadField::kThirdComponent, "F9 LINE 4999 COLUMNS 31-35: \"X\" IS NOT AN INTEGER"},
  };
  for (const auto& bad : kCases) {
    SCOPED_TRACE(bad.report);
    SetBank({"", "", ""});
    file_system_.Remove("F12");
    EXPECT_EQ(Build(ManyDataSets(3000, 2500, bad.where), RunMode::kCreate), 2);
    EXPECT_NE(error_.str().find(bad.report), std::string::npos) << error_.str();
    std::array<std::string, 3> cut = Bank();
    EXPECT_EQ(NextNumber(cut[0]), 2500);
    // Data sets 1 to 2499 are those of the whole build, start positions and
    // index records included.
    EXPECT_EQ(cut[0].substr(160, 2499 * 16), whole[0].substr(160, 2499 * 16));
    EXPECT_EQ(cut[2].substr(0, 2499 * 96), whole[2].substr(0, 2499 * 96));
    int64_t next_free = 0;
    for (int i = 7; i >= 0; --i)
      next_free = next_free * 256 + static_cast<unsigned char>(cut[0][144 + i]);
    size_t stored_bytes = static_cast<size_t>(2 * (next_free - 1));
    size_t record = stored_bytes / 512;
    EXPECT_EQ(cut[1].substr(0, record * 2048), whole[1].substr(0, record * 2048));
  }
}

TEST_F(VleBuildTest, AFailingWriteInABigBuildLeavesTheBankAtACommitPoint) {
  ASSERT_EQ(Build(ManyDataSets(2500), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> whole = Bank();
  for (int k : {1, 2, 3, 4, 5, 6, 7, 9, 12, 20}) {
    SetBank({"", "", ""});
    file_system_.Remove("F12");
    file_system_.FailFromWrite(k + 1);  // the new PointerFile's ten records come first
    int status = Build(ManyDataSets(2500), RunMode::kCreate);
    file_system_.FailFromWrite(0);
    std::array<std::string, 3> left = Bank();
    int64_t next = NextNumber(left[0]);
    if (status == 0) {
      EXPECT_EQ(left, whole);
      continue;
    }
    EXPECT_EQ(status, 5) << k;
    // Only whole commits count: none, 1024 or 2048 data sets.
    EXPECT_TRUE(next == 1 || next == 1025 || next == 2049) << "write " << k << ": " << next;
    size_t stored = static_cast<size_t>(next - 1);
    EXPECT_EQ(left[0].substr(160, stored * 16), whole[0].substr(160, stored * 16)) << k;
    EXPECT_EQ(left[2].substr(0, stored * 96), whole[2].substr(0, stored * 96)) << k;
  }
}

// A disk that does not take the data: the counters never count it.
TEST_F(VleBuildTest, AFailingSyncEndsTheRunWithStatus5AndCountsNothingItSynced) {
  ASSERT_EQ(Build(TwoDataSets(), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> before = Bank();
  file_system_.FailSyncs(true);
  EXPECT_EQ(Build(ManyDataSets(3000), RunMode::kUpdate), 5);
  file_system_.FailSyncs(false);
  EXPECT_EQ(error_.str().rfind(" CANNOT WRITE VLE PackedDataFile F13: ", 0), 0u) << error_.str();
  const std::array<std::string, 3> left = Bank();
  EXPECT_EQ(left[0].substr(0, 176), before[0].substr(0, 176));  // records 1-11
  EXPECT_EQ(NextNumber(left[0]), 3);
  ASSERT_EQ(Build(OneDataSet(), RunMode::kUpdate), 0) << error_.str();
  EXPECT_EQ(NextNumber(Bank()[0]), 4);
}

// A disk slower than the build: the counters trail the data by a bounded
// amount, so a write that fails late in a long build still leaves the bank
// with what was built well before it. The bound is set so low that every
// commit point that finds the writer busy with the round before waits for
// it: the counters trail the data by at most two batches.
TEST_F(VleBuildTest, OnASlowDiskTheCountersTrailTheDataByABoundedAmount) {
  options_.most_elements_ahead_of_the_disk = 1;
  // The whole build on the same slow disk: the rounds of the writer, and so
  // the writes of the counters, come as they do in the build that fails.
  file_system_.DelaySyncs(std::chrono::milliseconds(50));
  const int before = file_system_.writes();
  ASSERT_EQ(Build(ManyDataSets(6000), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> whole = Bank();
  const int writes = file_system_.writes() - before;

  SetBank({"", "", ""});
  file_system_.Remove("F12");
  // Past the fifth commit (5120 data sets), before the end.
  file_system_.FailFromWrite(writes * 9 / 10);
  EXPECT_EQ(Build(ManyDataSets(6000), RunMode::kCreate), 5);
  file_system_.FailFromWrite(0);
  file_system_.DelaySyncs(std::chrono::microseconds(0));
  const std::array<std::string, 3> left = Bank();
  const int64_t next = NextNumber(left[0]);
  EXPECT_GE(next, 3 * 1024 + 1) << "writes " << writes;
  EXPECT_EQ((next - 1) % 1024, 0);
  const size_t stored = static_cast<size_t>(next - 1);
  EXPECT_EQ(left[0].substr(160, stored * 16), whole[0].substr(160, stored * 16));
  EXPECT_EQ(left[2].substr(0, stored * 96), whole[2].substr(0, stored * 96));
}

TEST_F(VleBuildTest, CreateIsRefusedOnABankThatHoldsDataSets) {
  ASSERT_EQ(Build(TwoDataSets(), RunMode::kCreate), 0);
  const std::array<std::string, 3> before = Bank();
  EXPECT_EQ(Build(OneDataSet(), RunMode::kCreate), 4);
  EXPECT_EQ(out_.str(),
            "  \n CREATING THE VLE DATA BANK...\n     INITIAL STORED VLE DATA SETS =       2\n\n"
            " THE VLE.* FILES ALREADY EXIST.  YOU MUST DELETE THE EXISTING FILES\n"
            " IF YOU WANT TO CREATE THE FILES AGAIN\n");
  EXPECT_EQ(Bank(), before);
}

TEST_F(VleBuildTest, NextNumberBelowOneStopsBeforeAnythingIsWritten) {
  for (RunMode mode : {RunMode::kCreate, RunMode::kUpdate}) {
    std::string pointer(160, '\0');  // record 9 holds 0, record 10 holds 1
    pointer[144] = 1;
    SetBank({pointer, "", ""});
    EXPECT_EQ(Build(OneDataSet(), mode), 3);
    EXPECT_TRUE(out_.str().ends_with(" WRONG DATA SET NUMBER\n")) << out_.str();
    EXPECT_EQ(error_.str(),
              std::string(" INCONSISTENT BANK: VLE PointerFile F12 (MORVEX.NAM LINE 12): RECORD 9 "
                          "HOLDS 0 AS THE NEXT DATA SET NUMBER, WHERE ") +
                  (mode == RunMode::kCreate
                       ? "1 IS EXPECTED, THE DATA SET THIS CREATE STORES NEXT"
                       : "1 OR MORE IS EXPECTED, THE NUMBER OF DATA SETS STORED + 1") +
                  "; THIS RUN STORED NO VLE DATA SET\n");
    EXPECT_EQ(Bank(), (std::array<std::string, 3>{pointer, "", ""}));
  }
}

TEST_F(VleBuildTest, InputErrorsSayWhatThisRunStored) {
  ASSERT_EQ(Build(TwoDataSets(), RunMode::kCreate), 0);
  std::string text = OneDataSet() + OneDataSet() + "3X  2\n";
  EXPECT_EQ(Build(text, RunMode::kUpdate), 2);
  EXPECT_EQ(error_.str(),
            " INPUT ERROR: VLE MixtureInputFile F9 LINE 7 COLUMN 2: \"X\" IS NOT AN INTEGER; THIS "
            "RUN STORED 2 VLE DATA SETS (NUMBERS 3 TO 4); READING STOPPED AT LINE 7; THE DATA SETS "
            "ABOVE HEADER LINE 7 ARE STORED: THE NEXT UPDATE SHOULD START FROM THAT LINE OF THE "
            "EXPORT, OR IT STORES THEM TWICE\n");

  EXPECT_EQ(Build("51  0\n", RunMode::kUpdate), 2);
  EXPECT_EQ(error_.str(),
            " INPUT ERROR: VLE MixtureInputFile F9 LINE 1 COLUMN 1: COMPONENT COUNT 5 IS OUTSIDE 0 "
            "TO 4, THE VLE BANK HAS 4 COMPONENT SLOTS; THIS RUN STORED NO VLE DATA SET; READING "
            "STOPPED AT LINE 1\n");

  EXPECT_EQ(Build("21151\n", RunMode::kUpdate), 2);
  EXPECT_EQ(error_.str(),
            " INPUT ERROR: VLE MixtureInputFile F9 LINE 1 COLUMNS 3-5: POINT COUNT 151 IS ABOVE "
            "150, THE MOST POINTS PER VLE DATA SET; THIS RUN STORED NO VLE DATA SET; READING "
            "STOPPED AT LINE 1\n");
}

TEST_F(VleBuildTest, DataSetCutShortIsReportedAndNotStored) {
  std::string text = OneDataSet() + "21  3\n       0.1       0.2       5.0\n";
  EXPECT_EQ(Build(text, RunMode::kCreate), 2);
  EXPECT_EQ(error_.str(),
            " INPUT ERROR: VLE MixtureInputFile F9 LINE 6: THE EXPORT ENDS AFTER 1 OF THE 3 DATA "
            "LINES OF DATA SET 2 (HEADER LINE 4); DATA SET 2 IS NOT STORED AND THE BUILD ENDS "
            "HERE; THE DATA SETS ABOVE HEADER LINE 4 ARE STORED: THE NEXT UPDATE SHOULD START FROM "
            "THAT LINE OF THE EXPORT, OR IT STORES THEM TWICE\n");
  EXPECT_TRUE(out_.str().ends_with("     FINAL STORED VLE DATA SETS =       1\n")) << out_.str();

  // The last data set's header line ends within the first 512 KiB of the
  // export read, its data lines run past them and the export ends inside
  // them: the header line is read after the text has grown.
  text = ManyDataSets(30800) + "11150\n";
  for (int i = 0; i < 100; ++i) text += "      1234\n";
  ASSERT_LT(text.size() - 1106, size_t{512} << 10);
  ASSERT_GT(text.size(), size_t{512} << 10);
  file_system_.Remove("F12");
  EXPECT_EQ(Build(text, RunMode::kCreate), 2);
  EXPECT_NE(error_.str().find(" LINE 61702: THE EXPORT ENDS AFTER 100 OF THE 150 DATA LINES OF "
                              "DATA SET 30801 (HEADER LINE 61601); "),
            std::string::npos)
      << error_.str();
}

// The point layouts are one description read both ways: a point packed in a
// bank's order reads back, value for value, through UnpackPoint, and takes
// the elements the bank's layout gives it.
TEST(PointLayout, PackedPointsReadBackInTheSameOrder) {
  using F = HeaderField;
  struct Case {
    const char* name;
    const MixtureBankDescription& bank;
    std::vector<std::pair<HeaderField, int64_t>> header;
    int64_t phase_mask;
    std::string data_line;  // the values in the order of the data line
    std::string packed;     // and in the packed order
    int64_t elements;
  };
  const std::vector<Case> cases = {
      {"VLE n=3 kind 1",
       VleBank(),
       {{F::kComponentCount, 3}, {F::kKindCode, 1}},
       0,
       "x1 x2 y1 y2 pointValue1 pointValue2",
       "x1 y1 x2 y2 pointValue1",
       4 * 3 - 2},
      {"VLE n=3 kind 9",
       VleBank(),
       {{F::kComponentCount, 3}, {F::kKindCode, 9}},
       0,
       "x1 x2 y1 y2 pointValue1 pointValue2",
       "x1 y1 x2 y2 pointValue1 pointValue2",
       4 * 3},
      {"VLE n=0",
       VleBank(),
       {{F::kComponentCount, 0}},
       0,
       "pointValue1 pointValue2",
       "pointValue1",
       2},
      {"HE n=5",
       HeBank(),
       {{F::kComponentCount, 5}},
       0,
       "x1 x2 x3 x4 pointValue",
       "x1 x2 x3 x4 pointValue",
       2 * 5},
      {"GLE n=3 type 12",
       GleBank(),
       {{F::kComponentCount, 3}, {F::kTypeCode, 12}},
       0,
       "pointValue x1 x2 y1 y2",
       "pointValue x1 y1 x2 y2",
       2 * (2 * 3 - 1)},
      {"GLE n=3 type -2",
       GleBank(),
       {{F::kComponentCount, 3}, {F::kTypeCode, -2}},
       0,
       "pointValue x1 x2",
       "pointValue x1 x2",
       2 * 3},
      {"LLE n=3 nph=3 mask 5",
       LleBank(),
       {{F::kComponentCount, 3}, {F::kPhaseCount, 3}},
       5,
       "phaseMask pointValue x(1,1) x(1,2) x(2,1) x(2,2) x(3,1) x(3,2)",
       "phaseMask zero pointValue x(1,1) x(1,2) x(3,1) x(3,2)",
       4 + 2 * 2 * 2},
      {"LLE mask 12, nph=2",
       LleBank(),
       {{F::kComponentCount, 3}, {F::kPhaseCount, 2}},
       12,
       "phaseMask pointValue x(1,1) x(1,2) x(2,1) x(2,2)",
       "phaseMask zero pointValue",
       4},
  };
  auto names = [](const PointSlots& slots) {
    std::string text;
    for (const PointSlot& slot : slots) {
      text += (text.empty() ? "" : " ") + std::string(PointValueName(slot.value));
    }
    return text;
  };
  for (const Case& test : cases) {
    HeaderValues header;
    for (const auto& [field, value] : test.header) header[field] = value;
    PointSlots line_order, packed_order;
    test.bank.data_line_order(header, 0, &line_order);
    test.bank.packed_order(header, test.phase_mask, &packed_order);
    EXPECT_EQ(names(line_order), test.data_line) << test.name;
    EXPECT_EQ(names(packed_order), test.packed) << test.name;

    PointValues point;
    for (size_t v = 0; v < kPointValueCount; ++v) point.real[v] = 0.5 + static_cast<double>(v);
    point[PointValue::kPhaseMask] = test.phase_mask;
    WorkArea area;
    PointPacker packer(area, 1);
    EXPECT_TRUE(PackPoint(packed_order, point, packer)) << test.name;
    EXPECT_EQ(packer.next() - 1, test.elements) << test.name;

    const std::span<const std::byte> bytes = area.Block(0);
    PointValues read;
    EXPECT_EQ(UnpackPoint(test.bank, header, bytes, &read), test.elements) << test.name;
    for (const PointSlot& slot : packed_order) {
      if (slot.type == PointSlotType::kReal) {
        EXPECT_EQ(read.Real(slot.value), point.Real(slot.value)) << test.name;
      } else if (slot.type == PointSlotType::kInteger) {
        EXPECT_EQ(read[slot.value], point[slot.value]) << test.name;
      } else {
        EXPECT_EQ(read[slot.value], 0) << test.name;
      }
    }
    // A point cut short reads as nothing.
    EXPECT_EQ(UnpackPoint(test.bank, header, bytes.first(2 * test.elements - 2), &read), 0)
        << test.name;
  }
}

// The bank's export is read while its reference file is built, as the
// dialogue runs a VLE build: with a sound reference export the bank and the
// console are those of the build on its own; a reference export that ends
// the run leaves the bank as it was and shows nothing of the bank's build.
TEST_F(VleBuildTest, ReadingTheExportWhileTheReferenceFileIsBuiltChangesNothing) {
  const KindRow alone{BankKind::kVle, "", BuildReferenceFile, BuildVleBank};
  const KindRow started{BankKind::kVle, "", BuildReferenceFile, BuildVleBank, StartVleBank};
  file_system_.SetContents("F10", "    2\n   1  1First source\n   2  1Second source\n");
  ASSERT_EQ(BuildAs(alone, ManyDataSets(3000), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> built_alone = Bank();
  const std::string console_alone = out_.str();
  SetBank({"", "", ""});
  file_system_.Remove("F12");
  ASSERT_EQ(BuildAs(started, ManyDataSets(3000), RunMode::kCreate), 0) << error_.str();
  EXPECT_EQ(Bank(), built_alone);
  EXPECT_EQ(out_.str(), console_alone);

  file_system_.SetContents("F10", "    2\n   1  1First source\n   X  1Second source\n");
  EXPECT_EQ(BuildAs(started, ManyDataSets(2000), RunMode::kUpdate), 2);
  EXPECT_NE(error_.str().find("ReferenceInputFile F10 LINE 3"), std::string::npos) << error_.str();
  EXPECT_EQ(out_.str().find("DATA BANK"), std::string::npos) << out_.str();
  EXPECT_EQ(Bank(), built_alone);
}

// Long lines build as their layouts read them: an export whose lines run
// on for MiB (blanks after a header line, a data line and the last line,
// which has no line feed; a blank header line; a header line blank up to a
// character far out) gives, with one thread and with many, the console,
// reports and bank of the same export with those lines short (without the
// blanks; the far character moved to column 200, past every field).
TEST_F(VleBuildTest, LongLinesBuildAsTheirShortFormsDo) {
  const auto vle_export = [](bool long_lines) {
    const auto blanks = [&](size_t count) { return std::string(long_lines ? count : 0, ' '); };
    const size_t kMiB = size_t{1} << 20;
    std::string text = "  _# long lines" + blanks(kMiB) + "\n";
    for (int i = 1; i <= 3000; ++i) {
      text += "21  1    101.33    7    1    2" + (i == 1500 ? blanks(600 << 10) + "\r" : "") + "\n";
      text += "       0.1      0.44      86.4" + (i == 700 ? blanks(3 * kMiB) : "") +
              (i == 3000 ? blanks(2 * kMiB) : "\n");
      if (i == 900) text += blanks(kMiB) + "\n";  // a blank header line: a data set warned of
      if (i == 1100) text += (long_lines ? blanks(kMiB) : std::string(199, ' ')) + "x\n";
    }
    return text;
  };
  ASSERT_EQ(Build(vle_export(false), RunMode::kCreate), 0) << error_.str();
  const std::array<std::string, 3> short_bank = Bank();
  const std::string short_out = out_.str();
  const std::string short_error = error_.str();
  ASSERT_NE(short_error.find("LINE 1802: THE LINE IS BLANK"), std::string::npos) << short_error;
  ASSERT_EQ(NextNumber(short_bank[0]), 3003);
  for (int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    SetBank({"", "", ""});
    file_system_.Remove("F12");
    options_.threads = threads;
    EXPECT_EQ(Build(vle_export(true), RunMode::kCreate), 0) << error_.str();
    EXPECT_EQ(out_.str(), short_out);
    EXPECT_EQ(error_.str(), short_error);
    EXPECT_TRUE(Bank() == short_bank);
  }
}

// A data line that cannot be read ends the build where the worker that
// converted its data set found it: with one thread and with many, the
// warnings of the lines before it come first, then its report, and the data
// sets before it stay stored.
TEST_F(VleBuildTest, ADataLineAWorkerCannotReadEndsTheBuildThere) {
  std::string text = "  _# a fault in the last data set\n";
  for (int i = 1; i <= 2000; ++i) {
    text += "21  1    101.33    7    1    2\n";
    text += "       0.1      0.44      86.4\n";
  }
  text += "21  2    101.33    7    1    2\n";  // line 4002
  text += "       0.1     0.4 4      86.4\n";  // split digits in y1
  text += "       0.1     0.5.1      86.4\n";  // y1 is no number
  text += "21  1    101.33    7    1    2\n";
  text += "       0.1      0.44      86.4\n";
  for (int threads : {1, 6}) {
    SCOPED_TRACE(threads);
    SetBank({"", "", ""});
    file_system_.Remove("F12");
    options_.threads = threads;
    EXPECT_EQ(Build(text, RunMode::kCreate), 2);
    const std::string error = error_.str();
    const size_t warning = error.find(
        " WARNING: VLE MixtureInputFile F9 LINE 4003 COLUMNS 11-20, "
        "DATA SET 2001: ");
    const size_t report = error.find(
        " INPUT ERROR: VLE MixtureInputFile F9 LINE 4004 COLUMNS 11-20: \"0.5.1\" IS NOT A "
        "NUMBER; DATA SET 2001 (HEADER LINE 4002) IS NOT STORED AND THE BUILD ENDS HERE; THE DATA "
        "SETS ABOVE HEADER LINE 4002 ARE STORED");
    EXPECT_NE(warning, std::string::npos) << error;
    EXPECT_NE(report, std::string::npos) << error;
    EXPECT_LT(warning, report) << error;
    EXPECT_EQ(NextNumber(Bank()[0]), 2001);
  }
}

// The threads of a run at their peak: a VLE build whose export is read,
// found and converted while its reference file is built, and then stored,
// its PackedDataFile written behind, its commits synced by the writer. All
// of it runs on the pool's workers, the commit writer and the main thread;
// no file and no stage starts a thread of its own. Counted as the system
// lists the threads of the process (Linux only), by a sampler of the
// test's own, which the count leaves out.
TEST_F(VleBuildTest, AtItsPeakABuildRunsOnThePoolTheCommitWriterAndTheMainThreadAlone) {
#if defined(__linux__)
  const auto count_threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  const KindRow started{BankKind::kVle, "", BuildReferenceFile, BuildVleBank, StartVleBank};
  std::string references = "  999\n";
  for (int k = 1; k <= 999; ++k) {
    references += FormatInteger(k, 4) + "  1Source " + std::to_string(k) + "\n";
  }
  file_system_.SetContents("F10", references);
  options_.threads = 3;
  const int64_t before = count_threads();  // the main thread
  std::atomic<bool> done{false};
  std::atomic<int64_t> peak{0};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max<int64_t>(peak, count_threads() - 1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  EXPECT_EQ(BuildAs(started, ManyDataSets(20000), RunMode::kCreate), 0) << error_.str();
  done = true;
  sampler.join();
  EXPECT_GT(peak, before + 1);  // the pool was at work
  EXPECT_LE(peak, before + options_.threads + 1);
#else
  GTEST_SKIP() << "the threads of a process are counted on Linux only";
#endif
}

}  // namespace
}  // namespace morvex
