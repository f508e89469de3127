#include "directory/reference_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/failure.h"
#include "common/mem_file_system.h"
#include "support/kind_step.h"

namespace morvex {
namespace {

constexpr char kInputPath[] = "VLEREF.TXT";
constexpr char kFilePath[] = "VLEREF.DAT";

// One record of the reference file: `text` padded with blanks to 76.
std::string Record(std::string_view text) {
  std::string record(text);
  record.resize(76, ' ');
  return record;
}

// Records 1 to 9.
const std::string kBlankRecords(9 * 76, ' ');

// A previous build with three entries, and something the next build must
// leave alone when it fails.
const std::string kPreviousFile = kBlankRecords + Record("    4") + Record("  1OLD FIRST") +
                                  Record("  2OLD SECOND") + Record("  3OLD THIRD");

class ReferenceFileTest : public ::testing::Test {
 protected:
  // Opens the two files of `kind`'s reference group on the export `text`.
  void Open(BankKind kind, const std::string& text) {
    file_system_.SetContents(kInputPath, text);
    files_ = BankFileSet(PlanFileSet(kind, NameFile()));
    files_.plan.Of(FileRole::kReferenceInputFile).path = kInputPath;
    files_.plan.Of(FileRole::kReferenceFile).path = kFilePath;
    FileError error;
    files_.Put(FileRole::kReferenceInputFile,
               std::make_unique<TextInput>(
                   files_.Planned(FileRole::kReferenceInputFile).label, kInputPath,
                   file_system_.Open(kInputPath, OpenStatus::kOld, Access::kRead, &error)));
    files_.Put(FileRole::kReferenceFile,
               std::make_unique<RecordFile>(
                   files_.Planned(FileRole::kReferenceFile).label, kFilePath,
                   file_system_.Open(kFilePath, OpenStatus::kUnknown, Access::kReadWrite, &error),
                   kReferenceRecordLength, RecordFile::kTextFill));
  }

  // Runs the builder and returns the report it ended the program with, ""
  // when it returned. The files are let go as the end of the program lets
  // them go, so whatever a build left gathered reaches the file.
  std::string Build() {
    const testing::BuilderEnd end = testing::RunBuilder(BuildReferenceFile, files_, out_);
    if (end.ended_program) {
      EXPECT_EQ(end.status, ExitStatus::kInputError);
    }
    files_.Drop(FileRole::kReferenceFile);
    files_.Drop(FileRole::kReferenceInputFile);
    return end.report;
  }

  std::string Written() const { return file_system_.Contents(kFilePath); }

  MemFileSystem file_system_;
  BankFileSet files_;
  std::ostringstream out_;
};

TEST_F(ReferenceFileTest, WritesTheHeaderAndOneRecordPerEntryLine) {
  // The numbers in columns 1-4 are out of order, repeated and blank; codes
  // with leading zeros, trailing blanks, a sign or no digit at all; texts
  // short, empty, exactly 73 characters and longer; lines after the last
  // entry are not read.
  const std::string entries =
      "    4\n"
      "   9007FIRST ENTRY, SOME AUTHORS, J. CHEM. 12 (1990) 345\n"
      "   27  SECOND ENTRY\n"
      "   2   \n"
      "     -5" +
      std::string(73, 'x') +
      "IGNORED\n"
      "NOT AN ENTRY LINE\n";
  const std::string expected = kBlankRecords + Record("    5") +
                               Record("  7FIRST ENTRY, SOME AUTHORS, J. CHEM. 12 (1990) 345") +
                               Record("  7SECOND ENTRY") + Record("  0") + " -5" +
                               std::string(73, 'x');
  // Comment lines before the count line make no difference.
  for (const char* comments : {"", "  _# REFERENCES OF THE VLE BANK\r\n  _#\n"}) {
    SCOPED_TRACE(comments);
    file_system_.Remove(kFilePath);
    out_.str("");
    Open(BankKind::kVle, comments + entries);
    EXPECT_EQ(Build(), "");
    EXPECT_EQ(Written(), expected);
    EXPECT_EQ(out_.str(),
              "\n CREATING THE VLE REFERENCE FILE...\n     THE REFERENCE FILE HAS BEEN CREATED\n");
  }
}

TEST_F(ReferenceFileTest, NoEntriesGiveTheHeaderAlone) {
  // The line after the count line would not read as an entry.
  for (const char* count : {"    0", "", "     ", "    0REST OF THE LINE", "  0  "}) {
    SCOPED_TRACE(count);
    file_system_.Remove(kFilePath);
    Open(BankKind::kGle, std::string(count) + "\nX\n");
    EXPECT_EQ(Build(), "");
    EXPECT_EQ(Written(), kBlankRecords + Record("    1"));
  }
}

TEST_F(ReferenceFileTest, ShowsTheBankCodeWithItsBlank) {
  Open(BankKind::kHe, "    1\n   1  1AN HE ENTRY\n");
  EXPECT_EQ(Build(), "");
  EXPECT_EQ(out_.str(),
            "\n CREATING THE  HE REFERENCE FILE...\n     THE REFERENCE FILE HAS BEEN CREATED\n");
  EXPECT_EQ(Written(), kBlankRecords + Record("    2") + Record("  1AN HE ENTRY"));
}

TEST_F(ReferenceFileTest, RebuildWithFewerEntriesKeepsTheOlderRecordsAfterThem) {
  file_system_.SetContents(kFilePath, kPreviousFile);
  Open(BankKind::kVle, "    1\n   1 12NEW FIRST\n");
  EXPECT_EQ(Build(), "");
  EXPECT_EQ(Written(), kBlankRecords + Record("    2") + Record(" 12NEW FIRST") +
                           Record("  2OLD SECOND") + Record("  3OLD THIRD"));
}

TEST_F(ReferenceFileTest, TakesTheLargestCountThatFitsTheHeader) {
  std::string text = "99998\n";
  for (int k = 1; k <= 99998; ++k) text += "   1999ENTRY\n";
  Open(BankKind::kCpe, text);
  EXPECT_EQ(Build(), "");
  const std::string written = Written();
  ASSERT_EQ(written.size(), (10 + 99998) * 76u);
  EXPECT_EQ(written.substr(9 * 76, 76), Record("99999"));
  EXPECT_EQ(written.substr(written.size() - 76), Record("999ENTRY"));
}

TEST_F(ReferenceFileTest, AnExportThatCannotBeReadLeavesThePreviousFileAsItWas) {
  // Each export fails at its last line: a build that wrote as it read would
  // leave record 10 and the first entries new.
  const std::string head = "  _# A COMMENT\n    3\n   1  1FIRST\n   2  2SECOND\n";
  const struct {
    std::string text;
    std::string report;
  } cases[] = {
      {head + "   X  3THIRD\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 5 COLUMNS 1-4: \"X\" IS NOT AN "
       "INTEGER"},
      {head + "   3 3ATHIRD\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 5 COLUMNS 5-7: \"3A\" IS NOT AN "
       "INTEGER"},
      // A comment line after the count line is an entry line like any other.
      {head + "  _# NOT A COMMENT HERE\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 5 COLUMNS 1-4: \"_#\" IS NOT AN "
       "INTEGER"},
      {head,
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 5: THE EXPORT ENDS AFTER 2 OF ITS 3 "
       "ENTRY LINES"},
      {"    1\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 2: THE EXPORT ENDS AFTER 0 OF ITS 1 "
       "ENTRY LINE"},
      {"  _# A COMMENT\n  3A\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 2 COLUMNS 1-5: \"3A\" IS NOT AN "
       "INTEGER"},
      {"99999\n   1  1AN ENTRY\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 1 COLUMNS 1-5: THE ENTRY COUNT 99999 "
       "IS TOO LARGE FOR RECORD 10 OF THE FILE; A COUNT FROM 0 TO 99998 WAS EXPECTED"},
      {"   -1\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 1 COLUMNS 1-5: THE ENTRY COUNT -1 IS "
       "NEGATIVE; A COUNT FROM 0 TO 99998 WAS EXPECTED"},
      {"  _# ONLY A COMMENT\n",
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT LINE 2: THE EXPORT ENDS BEFORE ITS FIRST "
       "LINE THAT IS NOT A COMMENT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    file_system_.SetContents(kFilePath, kPreviousFile);
    out_.str("");
    Open(BankKind::kVle, c.text);
    EXPECT_EQ(Build(), c.report);
    EXPECT_EQ(Written(), kPreviousFile);
    EXPECT_EQ(out_.str(), "\n CREATING THE VLE REFERENCE FILE...\n");
  }
}

TEST_F(ReferenceFileTest, AFileNotOpenEndsTheBuildBeforeItsFirstLine) {
  const struct {
    bool file_open;
    bool input_open;
    std::string report;
  } cases[] = {
      {false, true,
       " INPUT ERROR: VLE ReferenceFile VLEREF.DAT (MORVEX.NAM LINE 11): THE FILE IS NOT OPEN; IT "
       "IS NEEDED FOR THE BUILD"},
      {true, false,
       " INPUT ERROR: VLE ReferenceInputFile VLEREF.TXT (MORVEX.NAM LINE 10): THE FILE IS NOT "
       "OPEN; IT IS NEEDED FOR THE BUILD"},
      {false, false,
       " INPUT ERROR: VLE ReferenceFile VLEREF.DAT (MORVEX.NAM LINE 11): THE FILE IS NOT OPEN; IT "
       "IS NEEDED FOR THE BUILD"},
  };
  for (const auto& c : cases) {
    file_system_.SetContents(kFilePath, kPreviousFile);
    Open(BankKind::kVle, "    1\n   1  1AN ENTRY\n");
    if (!c.file_open) files_.Drop(FileRole::kReferenceFile);
    if (!c.input_open) files_.Drop(FileRole::kReferenceInputFile);
    EXPECT_EQ(Build(), c.report);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Written(), kPreviousFile);
  }
}

TEST_F(ReferenceFileTest, TheJournalWidthsGiveItsNarrowerRecords) {
  // Entry lines with the code in columns 5-6 and the text in 7-76.
  Open(BankKind::kVle, "    2\n   107FIRST JOURNAL\n   2  " + std::string(70, 'j') + "IGNORED\n");
  FileError error;
  RecordFile journal(
      "JOURNAL.DAT", "JOURNAL.DAT",
      file_system_.Open("JOURNAL.DAT", OpenStatus::kUnknown, Access::kReadWrite, &error), 72,
      RecordFile::kTextFill);
  ThreadPool pool(2);
  RebuildEntryFile(pool, {2, 70}, files_.Input(FileRole::kReferenceInputFile), journal);
  journal.Close();
  const auto line = [](std::string_view text) {
    std::string record(text);
    record.resize(72, ' ');
    return record;
  };
  EXPECT_EQ(file_system_.Contents("JOURNAL.DAT"), std::string(9 * 72, ' ') + line("    3") +
                                                      line(" 7FIRST JOURNAL") + " 0" +
                                                      std::string(70, 'j'));
}

}  // namespace
}  // namespace morvex
