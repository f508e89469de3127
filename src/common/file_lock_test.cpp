// The machine's own file system as a pass claims its bank files: the lock a
// run holds, what a path leads to without opening it, and the one spelling
// of a path whose file may not exist yet.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/file.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-lock-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string At(const std::string& name) const { return (folder_ / name).string(); }

  std::unique_ptr<FileLock> Lock(const std::string& path, bool create, bool* created,
                                 LockRefusal* refusal) {
    return RealFileSystem().Lock(path, create, created, refusal);
  }

  fs::path folder_;
};

TEST_F(FileLockTest, OneClaimAtATimeAndTheFileIsReadableMeanwhile) {
  std::ofstream(At("VLE.PAK")) << "stored";
  bool created = true;
  LockRefusal refusal;
  std::unique_ptr<FileLock> first = Lock(At("VLE.PAK"), true, &created, &refusal);
  ASSERT_NE(first, nullptr) << refusal.error.reason;
  EXPECT_FALSE(created);

  // A second claim, as another run would make it, is refused at once and
  // names this process; a reader is told of the lock and reads the file.
  std::unique_ptr<FileLock> second = Lock(At("VLE.PAK"), true, &created, &refusal);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(refusal.held);
  int64_t holder = 0;
  EXPECT_TRUE(RealFileSystem().LockHeld(At("VLE.PAK"), &holder));
#ifdef __linux__
  EXPECT_EQ(refusal.holder, getpid());
  EXPECT_EQ(holder, getpid());
#endif
  std::string text;
  std::getline(std::ifstream(At("VLE.PAK")), text);
  EXPECT_EQ(text, "stored");
  EXPECT_EQ(fs::file_size(At("VLE.PAK")), 6u) << "the lock writes nothing";

  first.reset();
  EXPECT_FALSE(RealFileSystem().LockHeld(At("VLE.PAK"), &holder));
  second = Lock(At("VLE.PAK"), true, &created, &refusal);
  EXPECT_NE(second, nullptr);
}

TEST_F(FileLockTest, AMissingFileIsCreatedToBeLockedAndRemovedWhenUnused) {
  bool created = false;
  LockRefusal refusal;
  EXPECT_EQ(Lock(At("VLE.PTR"), false, &created, &refusal), nullptr);
  EXPECT_FALSE(refusal.held);
  EXPECT_FALSE(fs::exists(At("VLE.PTR")));

  std::unique_ptr<FileLock> lock = Lock(At("VLE.IDX"), true, &created, &refusal);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(fs::file_size(At("VLE.IDX")), 0u);
  lock->RemoveFile();
  lock.reset();
  EXPECT_FALSE(fs::exists(At("VLE.IDX")));

  // A folder that does not exist: nothing to lock, nothing made.
  EXPECT_EQ(Lock(At("NODIR/VLE.IDX"), true, &created, &refusal), nullptr);
  EXPECT_FALSE(refusal.held);
  EXPECT_EQ(refusal.error.kind, FileErrorKind::kNotFound);
}

TEST_F(FileLockTest, WhatAPathLeadsToIsToldWithoutOpeningIt) {
  std::ofstream(At("plain.txt")) << "    0\n";
  fs::create_directory(At("folder"));
  ASSERT_EQ(mkfifo(At("pipe").c_str(), 0600), 0);
  FileSystem& files = RealFileSystem();
  EXPECT_EQ(files.TypeOf(At("plain.txt")), FileType::kRegular);
  EXPECT_EQ(files.TypeOf(At("folder")), FileType::kDirectory);
  EXPECT_EQ(files.TypeOf(At("pipe")), FileType::kFifo);  // returns: no writer is waited for
  EXPECT_EQ(files.TypeOf("/dev/null"), FileType::kCharacterDevice);
  EXPECT_EQ(files.TypeOf(At("missing")), FileType::kMissing);
}

TEST_F(FileLockTest, EverySpellingOfAPathResolvesAlikeAlsoBeforeTheFileExists) {
  fs::create_directory(At("bank"));
  fs::create_directory_symlink(At("bank"), At("link"));
  FileSystem& files = RealFileSystem();
  const std::string direct = files.Resolve(At("bank/VLE.PAK"));
  EXPECT_EQ(files.Resolve(At("link/VLE.PAK")), direct);
  EXPECT_EQ(files.Resolve(At("bank/../bank/VLE.PAK")), direct);
  EXPECT_EQ(files.Resolve(At("bank//./VLE.PAK")), direct);
  EXPECT_NE(files.Resolve(At("bank/VLE.IDX")), direct);

  // A relative path is taken from the working directory.
  const fs::path before = fs::current_path();
  fs::current_path(At("bank"));
  EXPECT_EQ(files.Resolve("VLE.PAK"), direct);
  EXPECT_EQ(files.Resolve("../link/VLE.PAK"), direct);
  fs::current_path(before);
}

}  // namespace
}  // namespace morvex
