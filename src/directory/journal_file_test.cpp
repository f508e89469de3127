#include "directory/journal_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/failure.h"
#include "common/mem_file_system.h"
#include "support/kind_step.h"

namespace morvex {
namespace {

// One JOURNAL.DAT record: `text` padded with blanks to 72.
std::string Record(std::string_view text) {
  std::string record(text);
  record.resize(72, ' ');
  return record;
}

class JournalFileTest : public ::testing::Test {
 protected:
  JournalFileTest() {
    names_.set_name(7, "JOURNAL.TXT");
    names_.set_name(8, "JOURNAL.DAT");
  }

  // Opens the journal's files, as the dialogue does, on the export `text`.
  void Open(const std::string& text) {
    file_system_.SetContents("JOURNAL.TXT", text);
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out, out);
    files_ = SelectFileSet(BankKind::kJournal, names_, file_system_, console);
  }

  // Runs the builder; returns the report the program ended with, "" when the
  // builder returned. The files stay open.
  std::string Build() {
    const testing::BuilderEnd end = testing::RunBuilder(BuildJournalFile, files_, out_);
    if (end.ended_program) {
      EXPECT_EQ(end.status, ExitStatus::kInputError);
    }
    return end.report;
  }

  NameFile names_;
  MemFileSystem file_system_;
  BankFileSet files_;
  std::ostringstream out_;
};

TEST_F(JournalFileTest, WritesTheJournalAndLeavesBothFilesOpen) {
  Open("  _# JOURNALS\n    2\n   1 7J. CHEM. THERMODYN.\n   105" + std::string(70, 'j') +
       "IGNORED\nTHE LINE AFTER THE LAST ENTRY\n");
  EXPECT_EQ(Build(), "");
  EXPECT_EQ(out_.str(),
            "\n CREATING THE JOURNAL FILE...\n     JOURNAL.DAT FILE HAS BEEN CREATED\n");
  // The line after the last entry line is no entry line and is not read as
  // one; the dialogue is the one to close the files.
  files_.Input(FileRole::kJournalInputFile);  // still open
  ASSERT_NE(files_.FindRecords(FileRole::kJournalDat), nullptr);
  files_.CloseAll();
  EXPECT_EQ(file_system_.Contents("JOURNAL.DAT"), std::string(9 * 72, ' ') + Record("    3") +
                                                      Record(" 7J. CHEM. THERMODYN.") + " 5" +
                                                      std::string(70, 'j'));
}

TEST_F(JournalFileTest, AJournalFileNotOpenEndsTheBuildBeforeItsFirstLine) {
  file_system_.SetContents("JOURNAL.DAT", Record("EARLIER"));
  Open("    1\n   1 1AN ENTRY\n");
  files_.Drop(FileRole::kJournalDat);
  EXPECT_EQ(
      Build(),
      " INPUT ERROR: JOURNAL.DAT JOURNAL.DAT (MORVEX.NAM LINE 8): THE FILE IS NOT OPEN; IT IS "
      "NEEDED FOR THE BUILD");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(file_system_.Contents("JOURNAL.DAT"), Record("EARLIER"));
}

}  // namespace
}  // namespace morvex
