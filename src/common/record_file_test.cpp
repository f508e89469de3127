#include "common/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/background_file.h"
#include "common/failure.h"
#include "common/mem_file_system.h"
#include "common/thread_pool.h"

namespace morvex {
namespace {

class RecordFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<RecordFile> Open(int64_t length, std::byte fill = RecordFile::kBinaryFill,
                                   bool behind = false) {
    FileError error;
    std::unique_ptr<File> file =
        file_system_.Open("VLE.PAK", OpenStatus::kUnknown, Access::kReadWrite, &error);
    if (behind) file = WriteBehindFile(pool_, std::move(file));
    return std::make_unique<RecordFile>("VLE PackedDataFile", "VLE.PAK", std::move(file), length,
                                        fill);
  }
  std::unique_ptr<RecordFile> OpenBehind(int64_t length) {
    return Open(length, RecordFile::kBinaryFill, /*behind=*/true);
  }
  static std::span<std::byte> Bytes(std::string& text) {
    return std::as_writable_bytes(std::span(text));
  }

  MemFileSystem file_system_;
  ThreadPool pool_{2};  // for the files written behind; goes after them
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

// Records of every kind of write, in the order a packed bank's build makes
// them: gathered runs, records made in place, a large write, rewrites of
// records already handed over, reads back between them.
void WriteMany(RecordFile& file) {
  std::string record(2048, '?');
  for (int64_t k = 1; k <= 700; ++k) {
    if (k % 3 == 0) {
      std::span<std::byte> room = file.RecordsToFill(k, 1);
      std::fill(room.begin(), room.end(), static_cast<std::byte>(k % 251));
    } else {
      file.WriteRecord(k, std::to_string(k));
    }
    if (k % 97 == 0) {
      ASSERT_TRUE(file.ReadRecord(k - 50, std::as_writable_bytes(std::span(record))));
      file.WriteRecord(k - 50, record.substr(0, 40) + "again");
    }
  }
  std::string large(3 << 20, 'L');
  file.WriteRecords(701, std::as_bytes(std::span(large)));
  file.WriteRecord(2, std::string_view("rewritten after the large write"));
}

TEST_F(RecordFileTest, WritingBehindLeavesTheSameBytesAndReadsSeeEveryWrite) {
  auto direct = Open(2048);
  WriteMany(*direct);
  direct->Close();
  const std::string expected = file_system_.Contents("VLE.PAK");
  ASSERT_GT(expected.size(), size_t{4} << 20);

  file_system_.Remove("VLE.PAK");
  auto behind = OpenBehind(2048);
  WriteMany(*behind);
  EXPECT_EQ(behind->RecordCount(), 700 + 1536);
  behind->Close();
  EXPECT_EQ(file_system_.Contents("VLE.PAK"), expected);
}

// A write that fails on the file's thread ends the program at the next call
// that hands writes over or waits for them, as a failed write does, and
// nothing handed after it reaches the file; a failed write of a file written
// after it is reported as the first failure, that of the earlier file.
TEST_F(RecordFileTest, AWriteFailedBehindIsReportedAndNothingAfterItIsWritten) {
  for (const bool later_file_fails : {false, true}) {
    SCOPED_TRACE(later_file_fails);
    file_system_.Remove("VLE.PAK");
    file_system_.Remove("VLE.IDX");
    auto packed = OpenBehind(2048);
    FileError error;
    RecordFile index("VLE DataSetIndexFile", "VLE.IDX",
                     file_system_.Open("VLE.IDX", OpenStatus::kUnknown, Access::kReadWrite, &error),
                     96, RecordFile::kBinaryFill);
    index.ReportFailuresAfter(packed.get());
    for (int64_t k = 1; k <= 512; ++k) packed->WriteRecord(k, std::string_view("first"));
    packed->Flush();
    packed->AwaitWrites();
    const std::string first = file_system_.Contents("VLE.PAK");
    ASSERT_EQ(first.size(), size_t{1} << 20);

    file_system_.FailFromWrite(1);
    for (int64_t k = 513; k <= 1024; ++k) packed->WriteRecord(k, std::string_view("second"));
    packed->Flush();  // handed over; its write fails behind
    std::string report;
    try {
      if (later_file_fails) {
        index.WriteRecord(1, std::string_view("index"));
        index.Flush();
      }
      for (int64_t k = 1025; k <= 2048; ++k) packed->WriteRecord(k, std::string_view("third"));
      packed->Close();
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status(), ExitStatus::kWriteFailed);
      report = std::string(end.report());
    }
    file_system_.FailFromWrite(0);
    EXPECT_EQ(report, " CANNOT WRITE VLE PackedDataFile VLE.PAK: NO SPACE LEFT ON DEVICE");
    packed.reset();  // a file left after a failure writes nothing more
    EXPECT_EQ(file_system_.Contents("VLE.PAK"), first);
  }
}

// A sync from another thread waits for the writes handed to the file's
// thread before it, so that it puts them on the disk.
TEST_F(RecordFileTest, ASyncOfWhatWasHandedOverWaitsForTheWritesBehind) {
  auto file = OpenBehind(2048);
  file_system_.StartRecording();
  for (int64_t k = 1; k <= 2000; ++k) file->WriteRecord(k, std::to_string(k));
  file->Flush();
  FileError error;
  bool synced = false;
  std::thread other([&] { synced = file->SyncHandedOver(&error); });
  other.join();
  EXPECT_TRUE(synced) << error.reason;
  file_system_.StopRecording();
  const std::vector<MemFileEvent>& events = file_system_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, MemFileEvent::Kind::kSync);
  uint64_t written = 0;
  for (const MemFileEvent& event : events) {
    if (event.kind == MemFileEvent::Kind::kWrite) written += event.bytes.size();
  }
  EXPECT_EQ(written, uint64_t{2000} * 2048);
  file->Close();
}

}  // namespace
}  // namespace morvex
