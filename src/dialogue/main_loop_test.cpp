/*
 * Drives the whole dialogue from typed answers over an in-memory file system, with recording
 * builders in place of the real ones. Tests compare the exit status, the recorded calls and the
 * text on both streams. The record is a global that outlives a run, so the fixture clears it
 * before each test, and loops that compare it clear it again for each case.
 */
#include "dialogue/main_loop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/mem_file_system.h"

namespace morvex {
namespace {

// What the recording builders saw, in order: "R3" for a reference build of
// kind 3, "B3C" / "B3U" for kind 3's own build in create / update mode.
std::vector<std::string> calls;

// The kind is taken from the selected file set, not from the row, so a row run with another kind's
// files would show in the record.
void RecordReference(BuildContext& context) {
  calls.push_back("R" + std::to_string(static_cast<int>(context.files.plan.kind)));
}
void RecordBuild(BuildContext& context) {
  calls.push_back("B" + std::to_string(static_cast<int>(context.files.plan.kind)) +
                  (context.mode == RunMode::kCreate ? "C" : "U"));
}

std::array<KindRow, kKindCount> RecordingTable() {
  // A copy, so the shared table keeps its real builders. `start` is not replaced: the banks' start
  // builders do run here, and BuildKind drops what they started because RecordBuild does not take
  // it up.
  std::array<KindRow, kKindCount> table = KindTable();
  for (KindRow& row : table) {
    row.build_reference = IsMixtureBank(row.kind) ? RecordReference : nullptr;
    row.build = RecordBuild;
  }
  return table;
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    std::string names;
    for (int line = 1; line <= 47; ++line) names += "F" + std::to_string(line) + "\n";
    file_system_.SetContents("MORVEX.NAM", names);
    // Every export must exist before a pass is built.
    for (int line : {2, 7, 9, 10, 15, 16, 21, 22, 27, 28, 36, 37, 42, 43}) {
      file_system_.SetContents("F" + std::to_string(line), "0\n");
    }
  }

  // Runs the program on `answers`; returns its status.
  int Run(const std::string& answers) {
    std::istringstream in(answers);
    // Cleared so that the streams hold the latest run only; the file system, in contrast, carries
    // over between runs of one test.
    out_.str("");
    error_.str("");
    LocalHostSupport host;
    // RunMorvex takes only a span, so the table must live until it returns.
    std::array<KindRow, kKindCount> table = RecordingTable();
    return RunMorvex(in, out_, error_, file_system_, host, table);
  }

  MemFileSystem file_system_;
  std::ostringstream out_;
  std::ostringstream error_;
};

TEST_F(MainLoopTest, BuildsTheChosenKindsInMenuOrderOnce) {
  // `3 1` is built as 1 then 3, and `3,3` sets one flag twice. The mode question looks at the
  // first number only, so `2 1` means update; an empty line, `3` and `ALL` leave it unanswered and
  // it asks again. `3 9` is refused whole although 3 is a valid choice. The last case runs two
  // passes, the second in another mode.
  struct {
    const char* answers;
    std::vector<std::string> calls;
  } cases[] = {
      {"3 1\n1\nN\n", {"B1C", "R3", "B3C"}},
      {"3,3\n2\nN\n", {"R3", "B3U"}},
      {"3/3\n2 1\nN\n", {"R3", "B3U"}},
      {"all\n1\nN\n",
       {"B1C", "B2C", "R3", "B3C", "R4", "B4C", "R5", "B5C", "R6", "B6C", "R7", "B7C", "R8",
        "B8C"}},
      {"ALLES\n\n3\nALL\n2\nN\n",
       {"B1U", "B2U", "R3", "B3U", "R4", "B4U", "R5", "B5U", "R6", "B6U", "R7", "B7U", "R8",
        "B8U"}},
      {"A\nAL\n9\n0\n12\n3 9\n8\n1\nN\n", {"R8", "B8C"}},
      {"6\n1\ny\n5 4\n2\nn\n", {"R6", "B6C", "R4", "B4U", "R5", "B5U"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    // F30 is an ACT work file, and its mere presence stops a pass that builds kind 6. The cases
    // share one file system, so these files are removed before each.
    file_system_.Remove("F29");
    file_system_.Remove("F30");
    file_system_.Remove("F31");
    EXPECT_EQ(Run(c.answers), 0) << c.answers << error_.str();
    EXPECT_EQ(calls, c.calls) << c.answers;
  }
}

TEST_F(MainLoopTest, EndsWithoutBuildingOnEmptySelectionOrX) {
  // The first two lines hold no token, which ends the run like `X`. `3 X` ends it although a
  // number came first, and in the last case `X` answers the mode question after a valid selection.
  for (const char* answers : {"\n", " , ,\n", "X\n", "3 X\n", "3\nX\n"}) {
    calls.clear();
    EXPECT_EQ(Run(answers), 0) << answers;
    EXPECT_TRUE(calls.empty()) << answers;
    EXPECT_EQ(error_.str(), "") << answers;
  }
}

// A pass that cannot be built whole builds none of its kinds: the ACT work
// files left by an earlier build stop ALL before the VLE bank is touched.
TEST_F(MainLoopTest, APassThatCannotBeBuiltWholeBuildsNothing) {
  // Empty contents are enough: the existence of the file stops the pass.
  file_system_.SetContents("F30", "");
  EXPECT_EQ(Run("ALL\n2\n"), 2);
  EXPECT_TRUE(calls.empty());
  // The check comes after the mode answer and writes nothing to `out`, so the mode question is the
  // last text there.
  EXPECT_TRUE(out_.str().ends_with("     ENTER 1 TO CREATE, 2 TO UPDATE \n")) << out_.str();
  EXPECT_EQ(error_.str(),
            " INPUT ERROR: AN EARLIER ACT BUILD LEFT ITS WORK FILES; REMOVE THEM BEFORE THE NEXT "
            "ACT BUILD: ActWorkFile2 F30 (MORVEX.NAM LINE 30); NOTHING OF THIS PASS IS WRITTEN\n");
  // None of these may even have been created. F30 is left out because the test made it itself.
  for (int line : {3, 4, 8, 11, 12, 13, 14, 29, 31}) {
    EXPECT_FALSE(file_system_.Exists("F" + std::to_string(line))) << line;
  }
}

TEST_F(MainLoopTest, EndOfConsoleInputIsAnInputError) {
  // Each case stops one answer later than the one before, and `report` is the question then
  // waiting. In the third, the pass has already been built.
  struct {
    const char* answers;
    const char* report;
  } cases[] = {
      {"", "\"WHICH FILE(S) DO YOU WANT TO CREATE OR UPDATE ?\""},
      {"1\n", "\"DO YOU WANT TO CREATE OR UPDATE THE FILES ?\""},
      {"1\n1\n", "\"DO YOU WANT TO CREATE OR UPDATE ANOTHER FILE ?\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.answers), 2) << c.answers;
    EXPECT_EQ(error_.str(), std::string(" INPUT ERROR: STANDARD INPUT ENDED WHILE THE ANSWER TO ") +
                                c.report + " WAS AWAITED\n");
  }
}

TEST_F(MainLoopTest, DeadLoopGuardEndsWithStatusZero) {
  // The sixth `Q` takes the counter past its limit of 5, so the final `Y` is never read.
  EXPECT_EQ(Run("1\n1\nQ\nQ\nQ\nQ\nQ\nQ\nY\n"), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"B1C"});
  std::string out = out_.str();
  // The prompt writes no line end, so the guard's message continues its line; the two blanks are
  // the prompt's last and the message's first.
  EXPECT_TRUE(out.ends_with("([Y]/N)  **** TEMINAL ERROR  ****  DEAD-LOOP FOR INPUT\n")) << out;
}

// Stands for a broken invariant: a plain standard exception, which falls to the last handler and
// has its text put in upper case.
void FailInternally(BuildContext&) { throw std::logic_error("record length 0"); }

TEST_F(MainLoopTest, AFaultOfTheProgramEndsWithStatusOne) {
  std::array<KindRow, kKindCount> table = RecordingTable();
  table[0].build = FailInternally;
  // No answer to the last question is needed, since the fault ends the run during the first pass.
  std::istringstream in("1\n1\n");
  LocalHostSupport host;
  EXPECT_EQ(RunMorvex(in, out_, error_, file_system_, host, table), 1);
  EXPECT_EQ(error_.str(), " INTERNAL ERROR: RECORD LENGTH 0\n");
}

}  // namespace
}  // namespace morvex
