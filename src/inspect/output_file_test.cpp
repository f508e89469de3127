// What export --output writes and refuses, on the real disk: links left at
// the old ".part" names and links at the target to files of the bank.
#include "inspect/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "inspect/inspect_test_support.h"

namespace morvex::inspect {
namespace {

namespace fs = std::filesystem;
using support::Contents;
using support::kJournalExport;
using support::Put;

class OutputFileTest : public support::InspectorFolderTest {};

// A symbolic or hard link to a bank file where the export's temporary file
// used to be written is neither followed nor touched; a target that is such
// a link, or any other spelling of a file the name file names, is refused.
TEST_F(OutputFileTest, FollowsNoLinkAndWritesNoFileOfTheBank) {
  fs::create_symlink(Path("JOURNAL.DAT"), Path("out.txt.part"));
  fs::create_hard_link(Path("JOURNAL.DAT"), Path("two.txt.part"));
  for (const char* target : {"out.txt", "two.txt"}) {
    const support::InspectorRun run = Run({"export", "JOURNAL", "--output", Path(target)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents(Path(target)), kJournalExport);
  }
  EXPECT_TRUE(fs::is_symlink(Path("out.txt.part")));

  fs::create_symlink(Path("JOURNAL.DAT"), Path("soft.dat"));
  fs::create_hard_link(Path("JOURNAL.DAT"), Path("hard.dat"));
  fs::create_symlink(Path("MORVEX.NAM"), Path("names.lnk"));
  const struct {
    std::string target;
    std::string named;
  } refused[] = {
      {Path("soft.dat"), "is the JOURNAL.DAT JOURNAL.DAT that line 8 of the name file"},
      {Path("hard.dat"), "is the JOURNAL.DAT JOURNAL.DAT that line 8 of the name file"},
      {folder_.string() + "/./sub/../JOURNAL.DAT", "is the JOURNAL.DAT JOURNAL.DAT that line 8"},
      {Path("names.lnk"), "is the name file"},
      {Path("STOFF.TXT"), "is the ComponentInputFile STOFF.TXT that line 2"},
  };
  for (const auto& [target, named] : refused) {
    const support::InspectorRun run = Run({"export", "JOURNAL", "--output", target});
    EXPECT_EQ(run.status, 2) << target;
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
  }
  EXPECT_EQ(Contents(Path("JOURNAL.DAT")), support::JournalFile(2, 2));
  EXPECT_EQ(fs::hard_link_count(Path("JOURNAL.DAT")), 3u);  // and its two links
  EXPECT_EQ(Names(),
            "JOURNAL.DAT MORVEX.NAM hard.dat names.lnk out.txt out.txt.part soft.dat two.txt "
            "two.txt.part ");
}

// An export that fails (here on a JOURNAL.DAT that counts more entries
// than it holds, which the export refuses before it writes) leaves the older
// file of that name as it was and no other file.
TEST_F(OutputFileTest, AFailedExportLeavesTheOlderFile) {
  Put(Path("JOURNAL.DAT"), support::JournalFile(2, 4));  // counts 4, holds 2
  Put(Path("out.txt"), "older export\n");
  const support::InspectorRun run = Run({"export", "JOURNAL", "--output", Path("out.txt")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("record 10 counts 4 entries"), std::string::npos) << run.err;
  EXPECT_EQ(Contents(Path("out.txt")), "older export\n");
  EXPECT_EQ(Names(), "JOURNAL.DAT MORVEX.NAM out.txt ");
}

// The kind's own export is replaced only with --force, and only by its own
// layout.
TEST_F(OutputFileTest, TheOwnExportIsReplacedOnlyWithForce) {
  Put(Path("JOURNAL.TXT"), "older export\n");
  const struct {
    std::vector<std::string> extra;
    int status;
    const char* left;
  } cases[] = {
      {{}, 2, "older export\n"},
      {{"--force", "--format", "csv"}, 2, "older export\n"},
      {{"--force"}, 0, kJournalExport},
  };
  for (const auto& [extra, status, left] : cases) {
    std::vector<std::string> words = {"--names", Path("MORVEX.NAM"), "export",
                                      "JOURNAL", "--output",         Path("JOURNAL.TXT")};
    words.insert(words.end(), extra.begin(), extra.end());
    const support::InspectorRun run = support::RunInspector(words);
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_EQ(Contents(Path("JOURNAL.TXT")), left);
  }
}

}  // namespace
}  // namespace morvex::inspect
