// Record files beyond 2 GiB and 4 GiB on the machine's own file system: no
// offset may be cut to 32 bits between RecordFile and the system. The files
// are sparse where the file system allows it, so the test costs little disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/record_file.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

// The first records that start beyond 2 GiB and beyond 4 GiB, so that a
// signed or an unsigned 32-bit offset would put them elsewhere.
constexpr int64_t kLength = 96;
constexpr int64_t kBeyondTwoGiB = (int64_t{1} << 31) / kLength + 2;   // from byte 2147483712
constexpr int64_t kBeyondFourGiB = (int64_t{1} << 32) / kLength + 2;  // from byte 4294967328

std::vector<std::byte> Pattern(int seed) {
  std::vector<std::byte> bytes(kLength);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = std::byte(static_cast<uint8_t>(seed + 7 * i));
  return bytes;
}

class LargeRecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-large-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "VLE.PAK").string();
    // A file system that cannot hold a file of this size is no fault of ours.
    FileError open_error;
    std::unique_ptr<File> probe =
        RealFileSystem().Open(path_, OpenStatus::kNew, Access::kReadWrite, &open_error);
    ASSERT_NE(probe, nullptr) << open_error.reason;
    FileError error;
    std::array<std::byte, 1> one{};
    if (!probe->WriteAt(static_cast<uint64_t>(kBeyondFourGiB + 1) * kLength, one, &error) ||
        !probe->Truncate(0, &error)) {
      GTEST_SKIP() << "the file system refuses a file beyond 4 GiB: " << error.reason;
    }
  }
  void TearDown() override { fs::remove_all(folder_); }

  RecordFile Open() {
    FileError error;
    std::unique_ptr<File> file =
        RealFileSystem().Open(path_, OpenStatus::kOld, Access::kReadWrite, &error);
    EXPECT_NE(file, nullptr) << error.reason;
    return RecordFile("VLE PackedDataFile", path_, std::move(file), kLength,
                      RecordFile::kBinaryFill);
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(LargeRecordFileTest, RecordsBeyondTwoAndFourGiBAreWrittenAndReadBack) {
  {
    RecordFile file = Open();
    file.WriteRecord(1, Pattern(1));
    file.WriteRecord(kBeyondFourGiB, Pattern(3));
    file.WriteRecord(kBeyondTwoGiB, Pattern(2));  // before the last: not gathered with it
    EXPECT_EQ(file.RecordCount(), kBeyondFourGiB);
    file.Close();
  }
  EXPECT_EQ(fs::file_size(path_), static_cast<uintmax_t>(kBeyondFourGiB * kLength));

  RecordFile file = Open();
  EXPECT_EQ(file.RecordCount(), kBeyondFourGiB);
  std::vector<std::byte> record(kLength);
  ASSERT_TRUE(file.ReadRecord(kBeyondTwoGiB, record));
  EXPECT_EQ(record, Pattern(2));
  ASSERT_TRUE(file.ReadRecord(kBeyondFourGiB, record));
  EXPECT_EQ(record, Pattern(3));
  ASSERT_TRUE(file.ReadRecord(1, record));
  EXPECT_EQ(record, Pattern(1));
  // The records between were never written and read as zeros.
  ASSERT_TRUE(file.ReadRecord(kBeyondFourGiB - 1, record));
  EXPECT_EQ(record, std::vector<std::byte>(kLength));
  EXPECT_FALSE(file.ReadRecord(kBeyondFourGiB + 1, record));

  // Overwriting a record beyond 4 GiB leaves its neighbours alone.
  file.WriteRecord(kBeyondFourGiB, Pattern(4));
  file.Close();
  RecordFile again = Open();
  ASSERT_TRUE(again.ReadRecord(kBeyondFourGiB, record));
  EXPECT_EQ(record, Pattern(4));
  ASSERT_TRUE(again.ReadRecord(kBeyondTwoGiB, record));
  EXPECT_EQ(record, Pattern(2));
  EXPECT_EQ(again.RecordCount(), kBeyondFourGiB);
}

}  // namespace
}  // namespace morvex
