// The machine's own file system as the pass check asks it: which file a path
// leads to, how a path is written once normalised, and why a file cannot be
// opened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder with two files of identical content, so that a
// comparison of identities cannot pass or fail because of what the files contain.
class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in the buffer it is given, so the pattern must be a
    // writable string, and it holds the real folder name only after the call.
    std::string pattern = (fs::temp_directory_path() / "morvex-identity-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ / "a.txt") << "    0\n";
    std::ofstream(folder_ / "b.txt") << "    0\n";
  }
  void TearDown() override { fs::remove_all(folder_); }

  FileIdentity Identity(const fs::path& path) {
    FileIdentity identity;
    FileError error;
    EXPECT_TRUE(RealFileSystem().Identify(path.string(), &identity, &error)) << error.reason;
    return identity;
  }

  fs::path folder_;
};

TEST_F(FileIdentityTest, PathsToOneFileShareItsIdentity) {
  fs::create_hard_link(folder_ / "a.txt", folder_ / "hard.txt");
  fs::create_symlink(folder_ / "a.txt", folder_ / "soft.txt");
  EXPECT_EQ(Identity(folder_ / "a.txt"), Identity(folder_ / "hard.txt"));
  EXPECT_EQ(Identity(folder_ / "a.txt"), Identity(folder_ / "soft.txt"));
  // This path climbs out of the folder and re-enters it by its own name, so a different spelling
  // must still lead to the same file.
  EXPECT_EQ(Identity(folder_ / "a.txt"),
            Identity(folder_ / "." / ".." / folder_.filename() / "a.txt"));
  EXPECT_FALSE(Identity(folder_ / "a.txt") == Identity(folder_ / "b.txt"));
}

TEST_F(FileIdentityTest, AFileThatIsNotThereIsNotFound) {
  FileIdentity identity;
  FileError error;
  EXPECT_FALSE(RealFileSystem().Identify((folder_ / "none.txt").string(), &identity, &error));
  EXPECT_EQ(error.kind, FileErrorKind::kNotFound);
  // The first path lacks only the file, the second also the folder above it; both must be reported
  // as the same kind.
  for (const fs::path& path : {folder_ / "none.txt", folder_ / "no-folder" / "a.txt"}) {
    EXPECT_EQ(RealFileSystem().Open(path.string(), OpenStatus::kOld, Access::kRead, &error),
              nullptr);
    EXPECT_EQ(error.kind, FileErrorKind::kNotFound) << path;
    EXPECT_FALSE(error.RefusesWriting());
    EXPECT_FALSE(error.reason.empty());
  }
}

TEST(NormalisePathTest, EverySpellingOfAPathIsWrittenOneWay) {
  EXPECT_EQ(NormalisePath("./VLE.TXT"), NormalisePath("VLE.TXT"));
  // The doubled separator collapses and "x/.." cancels out in the text alone, so none of these
  // folders has to exist.
  EXPECT_EQ(NormalisePath("data//x/../VLE.TXT"), NormalisePath("data/VLE.TXT"));
  EXPECT_EQ(NormalisePath("data/"), NormalisePath("data"));
  EXPECT_NE(NormalisePath("data/VLE.TXT"), NormalisePath("VLE.TXT"));
#ifdef _WIN32
  EXPECT_EQ(NormalisePath("Data\\vle.txt"), NormalisePath("data/VLE.TXT"));
#else
  // Outside Windows letter case is kept, because the two spellings can be different files.
  EXPECT_NE(NormalisePath("data/vle.txt"), NormalisePath("data/VLE.TXT"));
#endif
}

}  // namespace
}  // namespace morvex
