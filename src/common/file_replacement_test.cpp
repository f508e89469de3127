// Files written whole on the machine's own disk: the new file is made
// beside its target and follows no link there, and standard input reads a
// pipe once, in order.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "common/file.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-replace-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    Put(folder_ / "VLE.PAK", "bank bytes");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Replaces `target` with `bytes`; false where a step failed.
  bool Replace(const fs::path& target, const std::string& bytes, bool commit = true) {
    FileError error;
    std::unique_ptr<FileReplacement> replacement =
        ReplaceWhole(RealFileSystem(), target.string(), &error);
    if (!replacement) return false;
    EXPECT_EQ(fs::path(replacement->path()).parent_path(), target.parent_path());
    EXPECT_TRUE(replacement->file().WriteAt(0, std::as_bytes(std::span(bytes)), &error));
    return !commit || replacement->Commit(&error);
  }

  // The names in the folder, sorted.
  std::string Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
  }

  fs::path folder_;
};

// A symbolic or hard link at the target is replaced by the new file; the
// file it led to keeps its bytes.
TEST_F(FileReplacementTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  fs::create_symlink(folder_ / "VLE.PAK", folder_ / "soft.txt");
  fs::create_hard_link(folder_ / "VLE.PAK", folder_ / "hard.txt");
  ASSERT_TRUE(Replace(folder_ / "soft.txt", "export one"));
  ASSERT_TRUE(Replace(folder_ / "hard.txt", "export two"));
  EXPECT_FALSE(fs::is_symlink(folder_ / "soft.txt"));
  EXPECT_EQ(Contents(folder_ / "soft.txt"), "export one");
  EXPECT_EQ(Contents(folder_ / "hard.txt"), "export two");
  EXPECT_EQ(Contents(folder_ / "VLE.PAK"), "bank bytes");
  EXPECT_EQ(fs::hard_link_count(folder_ / "VLE.PAK"), 1u);
  EXPECT_EQ(Names(), "VLE.PAK hard.txt soft.txt ");
}

// Dropped before Commit, the new file goes and the target is as it was; a
// folder that does not exist makes no new file.
TEST_F(FileReplacementTest, NothingIsLeftWhereTheReplacementEndsEarly) {
  Put(folder_ / "out.txt", "old export");
  ASSERT_TRUE(Replace(folder_ / "out.txt", "half an export", false));
  EXPECT_EQ(Contents(folder_ / "out.txt"), "old export");
  EXPECT_EQ(Names(), "VLE.PAK out.txt ");

  FileError error;
  EXPECT_EQ(
      ReplaceWhole(RealFileSystem(), (folder_ / "no-such-folder" / "out.txt").string(), &error),
      nullptr);
  EXPECT_EQ(error.kind, FileErrorKind::kNotFound) << error.reason;
  EXPECT_EQ(ReplaceWhole(RealFileSystem(), folder_.string() + "/", &error), nullptr);
}

// A pipe on standard input is read once from its start; going back fails
// rather than reading other bytes.
TEST(StandardInputFile, ReadsAPipeInOrderOnly) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(dup2(ends[0], STDIN_FILENO), 0);
  close(ends[0]);
  const std::string sent(100000, 'x');
  std::thread writer([&] {
    ASSERT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    close(ends[1]);
  });
  std::unique_ptr<File> input = StandardInputFile();
  std::string got(sent.size() + 10, '\0');
  size_t done = 0;
  FileError error;
  EXPECT_TRUE(input->ReadAt(0, std::as_writable_bytes(std::span(got)).first(70000), &done, &error));
  EXPECT_EQ(done, 70000u);
  EXPECT_FALSE(input->ReadAt(0, std::as_writable_bytes(std::span(got)), &done, &error));
  EXPECT_TRUE(
      input->ReadAt(70000, std::as_writable_bytes(std::span(got)).subspan(70000), &done, &error));
  EXPECT_EQ(done, 30000u);
  got.resize(100000);
  EXPECT_EQ(got, sent);
  writer.join();
  dup2(saved, STDIN_FILENO);
  close(saved);
}

}  // namespace
}  // namespace morvex
