// The machine's own files while a sync from another thread runs: what the
// build writes meanwhile, over and beyond what is being put on the disk, must
// all be there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/file.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPiece = size_t{1} << 20;
constexpr int kPieces = 40;

std::vector<std::byte> Piece(int seed) {
  std::vector<std::byte> bytes(kPiece);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = std::byte(static_cast<uint8_t>(seed * 31 + i / 4096));
  return bytes;
}

class PlatformFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-flush-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "VLE.PAK").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::unique_ptr<File> Open(OpenStatus status) {
    FileError error;
    std::unique_ptr<File> file = RealFileSystem().Open(path_, status, Access::kReadWrite, &error);
    EXPECT_NE(file, nullptr) << error.reason;
    return file;
  }

  void WriteAndRewrite(const std::function<void(File&, bool)>& meanwhile);

  // Every piece as the last write left it.
  void ExpectPieces(const std::vector<int>& seeds) {
    std::unique_ptr<File> file = Open(OpenStatus::kOld);
    FileError error;
    uint64_t size = 0;
    ASSERT_TRUE(file->Size(&size, &error)) << error.reason;
    ASSERT_EQ(size, seeds.size() * kPiece);
    std::vector<std::byte> read(kPiece);
    for (size_t k = 0; k < seeds.size(); ++k) {
      size_t done = 0;
      ASSERT_TRUE(file->ReadAt(k * kPiece, read, &done, &error)) << error.reason;
      ASSERT_EQ(done, kPiece);
      EXPECT_EQ(read, Piece(seeds[k])) << "piece " << k;
    }
  }

  fs::path folder_;
  std::string path_;
};

// Writes kPieces pieces one after the other and, after every fifth, writes
// the one before it again, as the build rewrites the block it stopped in;
// `meanwhile` runs after every piece, with whether a piece was rewritten,
// and may be putting the file on the disk from another thread. Then syncs
// and checks every piece.
void PlatformFileTest::WriteAndRewrite(const std::function<void(File&, bool)>& meanwhile) {
  std::vector<int> seeds;
  {
    std::unique_ptr<File> file = Open(OpenStatus::kNew);
    FileError error;
    for (int k = 0; k < kPieces; ++k) {
      ASSERT_TRUE(file->WriteAt(static_cast<uint64_t>(k) * kPiece, Piece(k), &error))
          << error.reason;
      seeds.push_back(k);
      const bool rewrite = k % 5 == 4;
      if (rewrite) {
        ASSERT_TRUE(file->WriteAt(static_cast<uint64_t>(k - 1) * kPiece, Piece(100 + k), &error));
        seeds[static_cast<size_t>(k - 1)] = 100 + k;
      }
      meanwhile(*file, rewrite);
    }
    meanwhile(*file, false);
    ASSERT_TRUE(file->Sync(&error)) << error.reason;
  }
  ExpectPieces(seeds);
}

// The commits' writer thread syncs a bank file while the build writes it.
TEST_F(PlatformFileTest, WritesDuringSyncsFromAnotherThreadAreAllKept) {
  FileError error;
  bool synced = true;
  std::thread writer;
  WriteAndRewrite([&](File& file, bool rewritten) {
    if (writer.joinable()) writer.join();
    if (rewritten) writer = std::thread([&] { synced = synced && file.SyncData(&error); });
  });
  if (writer.joinable()) writer.join();  // after a failed write
  EXPECT_TRUE(synced) << error.reason;
}

}  // namespace
}  // namespace morvex
