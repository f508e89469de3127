#include "common/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "common/mem_file_system.h"

namespace morvex {
namespace {

class RecordFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<RecordFile> Open(int64_t length, std::byte fill = RecordFile::kBinaryFill) {
    FileError error;
    return std::make_unique<RecordFile>(
        "VLE PackedDataFile", "VLE.PAK",
        file_system_.Open("VLE.PAK", OpenStatus::kUnknown, Access::kReadWrite, &error), length,
        fill);
  }
  static std::span<std::byte> Bytes(std::string& text) {
    return std::as_writable_bytes(std::span(text));
  }

  MemFileSystem file_system_;
};

TEST_F(RecordFileTest, KeepsRecordsItDoesNotWriteAndReadsPastTheEndAsAbsent) {
  file_system_.SetContents("VLE.PAK", "aaaabbbbccccdd");
  auto file = Open(4, std::byte{' '});
  EXPECT_EQ(file->RecordCount(), 4);
  file->WriteRecord(2, std::string_view("XY"));  // the rest of the record is the fill byte
  file->WriteRecord(6, std::string_view("zzzz"));
  std::string record(4, '?');
  EXPECT_TRUE(file->ReadRecord(4, Bytes(record)));  // cut short by the end: filled
  EXPECT_EQ(record, "dd  ");
  EXPECT_FALSE(file->ReadRecord(7, Bytes(record)));
  file->Close();
  EXPECT_EQ(file_system_.Contents("VLE.PAK"), std::string("aaaaXY  ccccdd\0\0\0\0\0\0zzzz", 24));
}

TEST_F(RecordFileTest, CachedReadsSeeEveryWrite) {
  auto file = Open(65, std::byte{' '});
  for (int64_t k = 1; k <= 3000; ++k) file->WriteRecord(k, std::to_string(k));
  file->CacheReads(256 << 10);
  std::string record(65, '?');
  for (int64_t k : {2999, 1, 1500, 2, 3000}) {
    ASSERT_TRUE(file->ReadRecord(k, Bytes(record)));
    EXPECT_EQ(record.substr(0, record.find(' ')), std::to_string(k));
  }
  file->WriteRecord(1500, std::string_view("changed"));
  ASSERT_TRUE(file->ReadRecord(1500, Bytes(record)));
  EXPECT_EQ(record.substr(0, 7), "changed");
  EXPECT_FALSE(file->ReadRecord(3001, Bytes(record)));
  const int writes = file_system_.writes();
  for (int64_t k = 1; k <= 3000; k += 7) ASSERT_TRUE(file->ReadRecord(k, Bytes(record)));
  EXPECT_EQ(file_system_.writes(), writes);
}

TEST_F(RecordFileTest, ACacheSizedToASmallFileStillReadsWhatIsWrittenBeyondIt) {
  auto file = Open(65, std::byte{' '});
  file->WriteRecord(1, std::string_view("first"));
  file->CacheReads(4 << 20);  // one page is all the file has
  std::string record(65, '?');
  ASSERT_TRUE(file->ReadRecord(1, Bytes(record)));
  for (int64_t k = 2; k <= 5000; ++k) file->WriteRecord(k, std::to_string(k));
  for (int64_t k : {4999, 1, 2500, 5000, 2}) {
    ASSERT_TRUE(file->ReadRecord(k, Bytes(record)));
    EXPECT_EQ(record.substr(0, record.find(' ')), k == 1 ? "first" : std::to_string(k));
  }
}

TEST_F(RecordFileTest, AFailedWriteNamesTheFile) {
  auto file = Open(16);
  file->WriteRecord(1, std::string_view("x"));
  file_system_.FailFromWrite(1);
  try {
    file->Flush();
    FAIL() << "the write must fail";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), ExitStatus::kWriteFailed);
    EXPECT_EQ(end.report(), " CANNOT WRITE VLE PackedDataFile VLE.PAK: NO SPACE LEFT ON DEVICE");
  }
}

}  // namespace
}  // namespace morvex
