#include "config/pass_locks.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "common/mem_file_system.h"

namespace morvex {
namespace {

class PassLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int line = 1; line <= kNameFileLines; ++line) {
      names_.set_name(line, "F" + std::to_string(line));
    }
  }

  static KindSelection Kinds(std::initializer_list<int> kinds) {
    KindSelection selected{};
    for (int kind : kinds) selected[static_cast<size_t>(kind - 1)] = true;
    return selected;
  }

  NameFile names_;
  MemFileSystem files_;
};

TEST_F(PassLocksTest, LocksTheFilesOfEveryKindBuiltAndLetsThemGoAtTheEnd) {
  files_.SetContents("F12", std::string(160, '\0'));  // the VLE PointerFile exists
  {
    PassLocks locks = LockPass(names_, files_, Kinds({1, 2, 3}));
    for (const char* path : {"F3", "F8", "F11", "F12", "F13", "F14"}) {
      EXPECT_TRUE(files_.Locked(path)) << path;
    }
    // Companion files and exports are not locked; a missing PointerFile is
    // not created (its opening makes a new bank of it).
    EXPECT_FALSE(files_.Locked("F4"));
    EXPECT_FALSE(files_.Exists("F18"));
    locks.Reach(BankKind::kComponentDirectory);
    locks.Reach(BankKind::kJournal);
    locks.Reach(BankKind::kVle);
  }
  EXPECT_FALSE(files_.Locked("F13"));
  EXPECT_TRUE(files_.Exists("F13")) << "a file of a kind built stays";
}

TEST_F(PassLocksTest, AFileAnotherRunHoldsRefusesThePassAndLeavesNothingMade) {
  files_.SetContents("F19", "");
  files_.HoldLock("F19", 4711);
  std::string report;
  ExitStatus status = ExitStatus::kOk;
  try {
    LockPass(names_, files_, Kinds({3, 4}));
  } catch (const ProgramEnd& end) {
    report = end.report();
    status = end.status();
  }
  EXPECT_EQ(status, ExitStatus::kInputError);
  EXPECT_EQ(report,
            " REFUSED: ANOTHER RUN (PROCESS 4711) IS BUILDING LLE PackedDataFile F19 (MORVEX.NAM "
            "LINE 19); NOTHING OF THIS PASS IS WRITTEN; RUN IT AGAIN ONCE THAT RUN HAS ENDED");
  // The files made to be locked before it are gone again.
  for (const char* path : {"F11", "F13", "F14", "F17"}) EXPECT_FALSE(files_.Exists(path)) << path;
  EXPECT_TRUE(files_.Exists("F19"));
}

TEST_F(PassLocksTest, FilesMadeForAKindThePassDidNotReachAreRemoved) {
  {
    PassLocks locks = LockPass(names_, files_, Kinds({3, 4}));
    locks.Reach(BankKind::kVle);
    // The VLE build ends the run here.
  }
  for (const char* path : {"F11", "F13", "F14"}) EXPECT_TRUE(files_.Exists(path)) << path;
  for (const char* path : {"F17", "F19", "F20"}) EXPECT_FALSE(files_.Exists(path)) << path;
}

TEST_F(PassLocksTest, AReferenceFileTwoBanksShareIsLockedOnce) {
  names_.set_name(16, "F10");  // LLE reads the VLE reference export ...
  names_.set_name(17, "F11");  // ... and shares its ReferenceFile
  PassLocks locks = LockPass(names_, files_, Kinds({3, 4}));
  EXPECT_TRUE(files_.Locked("F11"));
}

}  // namespace
}  // namespace morvex
