// The packed store against a plain model of the PackedDataFile.
//
// The model is a byte array written the simplest way: each data set reads
// its start record from the file, puts its elements into eleven blocks after
// that record's first block, and writes its records at once, block j of them
// in bytes 0-511 of record B+j and zeros after it. The store holds records in
// memory, retires them when no data set can reach them any more and hands
// them over in large writes; through a MemFileSystem it must leave exactly
// the model's bytes at every commit point and at the end, whatever the data
// sets' sizes, the records they write, the jumps between them and the runs
// that resume at a commit point inside a block, and whether a data set goes
// through a WorkArea or straight into the records the store holds.
#include "banks/packed_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/coding.h"
#include "common/mem_file_system.h"
#include "common/record_file.h"

namespace morvex {
namespace {

constexpr char kPath[] = "VLE.PAK";

// What a data set puts into the WorkArea from its start element on: a header
// written as bytes, then points of 2-byte elements and 2-element reals.
struct DataSet {
  int64_t position = 1;             // P, its start element in the file
  std::vector<std::byte> header;    // an even number of bytes
  std::vector<bool> point_is_real;  // per point value: real or element
  std::vector<int16_t> elements;
  std::vector<float> reals;
  int64_t records = 1;         // records written from its start record on
  int64_t trailing_zeros = 0;  // elements set to zero after its bytes (0 or 2)
  bool in_place = false;       // stored straight into the held records, where it can be

  // Its bytes from the start element on, in the file's layout.
  std::vector<std::byte> Bytes() const {
    std::vector<std::byte> bytes = header;
    size_t e = 0, r = 0;
    for (bool real : point_is_real) {
      const size_t at = bytes.size();
      bytes.resize(at + (real ? 4 : 2));
      if (real) {
        EncodeF32(bytes, at, reals[r++]);
      } else {
        EncodeI16(bytes, at, elements[e++]);
      }
    }
    return bytes;
  }
  int64_t Elements() const { return static_cast<int64_t>(Bytes().size() / 2); }
};

class PlainPackedFile {
 public:
  explicit PlainPackedFile(std::string bytes) : bytes_(std::move(bytes)) {}

  void Store(const DataSet& set) {
    const int64_t block_record = (set.position - 1) / kElementsPerBlock + 1;
    const int64_t element = (set.position - 1) % kElementsPerBlock + 1;
    std::string area(static_cast<size_t>(kWorkAreaElements * 2), '\0');
    const size_t start = static_cast<size_t>((block_record - 1) * kPackedRecordLength);
    if (start < bytes_.size()) {
      area.replace(0, std::min<size_t>(kBlockBytes, bytes_.size() - start), bytes_, start,
                   std::min<size_t>(kBlockBytes, bytes_.size() - start));
    }
    const std::vector<std::byte> data = set.Bytes();
    area.replace(static_cast<size_t>(2 * (element - 1)), data.size(),
                 reinterpret_cast<const char*>(data.data()), data.size());
    area.replace(static_cast<size_t>(2 * (element - 1)) + data.size(),
                 static_cast<size_t>(2 * set.trailing_zeros),
                 std::string(static_cast<size_t>(2 * set.trailing_zeros), '\0'));
    for (int64_t j = 0; j < set.records; ++j) {
      std::string record = area.substr(static_cast<size_t>(j * kBlockBytes), kBlockBytes);
      record.resize(kPackedRecordLength, '\0');
      const size_t at = start + static_cast<size_t>(j * kPackedRecordLength);
      if (bytes_.size() < at + record.size()) bytes_.resize(at + record.size(), '\0');
      bytes_.replace(at, record.size(), record);
    }
  }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The first record and byte where two files differ, for a failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "none";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "record " + std::to_string(at / kPackedRecordLength + 1) + " byte " +
         std::to_string(at % kPackedRecordLength) + " (sizes " + std::to_string(got.size()) +
         " and " + std::to_string(want.size()) + ")";
}

// One run of the build: the file opened, its store, the area reused.
struct Run {
  explicit Run(MemFileSystem& file_system) {
    FileError error;
    file.emplace("VLE PackedDataFile", kPath,
                 file_system.Open(kPath, OpenStatus::kUnknown, Access::kReadWrite, &error),
                 kPackedRecordLength, RecordFile::kBinaryFill);
    store.emplace(*file);
  }
  // As the build stores a data set: the start block loaded, the header and
  // the points set, the trailing zeros, the records handed to the store; or,
  // for a data set to store in place that starts in a record held, its
  // bytes straight into the store.
  void Store(const DataSet& set) {
    const StartPlace place = PlaceOf(set.position);
    if (set.in_place && store->Holds(place.block_record)) {
      store->StartInPlace(place.block_record);
      store->StoreInPlace(place.block_record, place.element, set.Bytes(), set.trailing_zeros,
                          set.records);
      ++stored_in_place;
      return;
    }
    store->Load(area, place.block_record);
    area.SetBytes(place.element, set.header);
    PointPacker packer(area, place.element + static_cast<int64_t>(set.header.size() / 2));
    size_t e = 0, r = 0;
    for (bool real : set.point_is_real) {
      if (real) {
        ASSERT_TRUE(packer.Real(set.reals[r++]));
      } else {
        ASSERT_TRUE(packer.Element(set.elements[e++]));
      }
    }
    for (int64_t k = 0; k < set.trailing_zeros; ++k) area.SetElement(packer.next() + k, 0);
    store->Store(area, place.block_record, set.records);
  }

  std::optional<RecordFile> file;
  std::optional<PackedStore> store;
  WorkArea area;
  int stored_in_place = 0;
};

struct Plan {
  const char* name;
  uint32_t seed;
  int data_sets;
  int64_t most_elements;  // of one data set, header included
  int existing_records;   // of a file that is there before the first run
  int64_t first_position;
  int jump_percent;    // data sets that start far after the one before
  int commit_percent;  // data sets after which a commit point follows
  int resume_percent;  // commit points at which the run ends and a new one resumes
  bool always_eleven;  // every data set writes all eleven records
};

void RunPlan(const Plan& plan) {
  SCOPED_TRACE(plan.name);
  std::mt19937 random(plan.seed);
  auto percent = [&](int p) { return static_cast<int>(random() % 100) < p; };
  auto between = [&](int64_t low, int64_t high) {
    return low + static_cast<int64_t>(random() % static_cast<uint32_t>(high - low + 1));
  };

  // A file already there holds anything, also beyond each record's block.
  std::string existing(static_cast<size_t>(plan.existing_records * kPackedRecordLength), '\0');
  for (char& c : existing) c = static_cast<char>(random());
  MemFileSystem file_system;
  if (plan.existing_records > 0) file_system.SetContents(kPath, existing);
  PlainPackedFile model(existing);

  auto run = std::make_unique<Run>(file_system);
  int stored_in_place = 0;
  std::vector<int64_t> commit_positions{plan.first_position};
  int64_t position = plan.first_position;
  for (int n = 1; n <= plan.data_sets; ++n) {
    DataSet set;
    set.position = position;
    const int64_t element = (position - 1) % kElementsPerBlock + 1;
    const int64_t room = kWorkAreaElements - element + 1;
    const int64_t size = between(2, std::min(plan.most_elements, room));
    const int64_t header_elements = between(1, std::min<int64_t>(size, 16));
    for (int64_t i = 0; i < 2 * header_elements; ++i) {
      set.header.push_back(static_cast<std::byte>(between(1, 255)));
    }
    for (int64_t left = size - header_elements; left > 0;) {
      const bool real = left >= 2 && percent(50);
      set.point_is_real.push_back(real);
      if (real) {
        set.reals.push_back(static_cast<float>(between(-40000, 40000)) / 64.0f + 0.5f);
      } else {
        set.elements.push_back(static_cast<int16_t>(between(-32768, 32767) | 1));
      }
      left -= real ? 2 : 1;
    }
    // At least the records its elements reach, as every build writes.
    const int64_t reached = (element + set.Elements() - 2) / kElementsPerBlock + 1;
    set.records = plan.always_eleven ? kWorkAreaBlocks
                  : percent(50)      ? reached
                                     : between(reached, kWorkAreaBlocks);
    set.trailing_zeros = size + 2 <= room && percent(50) ? 2 : 0;
    set.in_place = percent(50);

    run->Store(set);
    model.Store(set);
    stored_in_place += run->stored_in_place;
    run->stored_in_place = 0;
    position += set.Elements() + (percent(50) ? 2 : 0);
    if (percent(plan.jump_percent))
      position += between(1, 40) * kElementsPerBlock + between(0, 255);

    if (percent(plan.commit_percent)) {
      run->store->Flush();
      ASSERT_EQ(FirstDifference(file_system.Contents(kPath), model.bytes()), "none")
          << "at the commit point after data set " << n;
      commit_positions.push_back(position);
      if (percent(plan.resume_percent)) {
        // The run ends; the next one starts at one of the commit points, as
        // a run that was stopped after it goes on from there.
        run->file->Close();
        run = std::make_unique<Run>(file_system);
        position = commit_positions[static_cast<size_t>(
            between(std::max<int64_t>(0, static_cast<int64_t>(commit_positions.size()) - 4),
                    static_cast<int64_t>(commit_positions.size()) - 1))];
      }
    }
  }
  run->store->Flush();
  run->file->Close();
  EXPECT_EQ(FirstDifference(file_system.Contents(kPath), model.bytes()), "none") << "at the end";
  EXPECT_GT(stored_in_place, plan.data_sets / 10) << plan.name;
}

TEST(PackedStoreTest, WritesWhatAPlainFileWouldHold) {
  const Plan plans[] = {
      // name, seed, data sets, most elements, existing records, first position,
      // jump %, commit %, resume %, always eleven
      {"small data sets, one commit at the end", 1, 3000, 120, 0, 1, 0, 0, 0, false},
      {"data sets across many blocks", 2, 600, kWorkAreaElements, 0, 1, 0, 5, 0, false},
      {"every data set writes eleven records", 3, 800, 700, 0, 1, 0, 3, 0, true},
      {"jumps past the records held", 4, 800, 600, 0, 1, 20, 5, 0, false},
      {"an existing file, resumed inside a block", 5, 800, 500, 6, 3 * 256 + 77, 2, 10, 30, false},
      {"resumes after commits and eleven records", 6, 800, 400, 3, 1, 0, 20, 40, true},
      {"tiny data sets, many in one block", 7, 4000, 3, 0, 1, 0, 1, 10, false},
  };
  for (const Plan& plan : plans) RunPlan(plan);
}

}  // namespace
}  // namespace morvex
