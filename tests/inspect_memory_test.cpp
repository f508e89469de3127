// The inspector's memory stays bounded whatever the size of the bank: its
// commands run on generated VLE banks of 3,000,000 data sets (all
// different, or all the same) and on a sparse bank whose counters claim
// millions of records, each in a child process whose peak resident size
// the system counts (getrusage RUSAGE_CHILDREN, the largest child so far):
// below 64 MiB. The banks are written straight in their binary layout, a
// data set of two components and one point each, so that the test spends
// its time in the inspector rather than in a build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/coding.h"
#include "support/bench_exports.h"
#include "support/sanitized.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

constexpr int64_t kDataSets = 3000000;
constexpr int64_t kPeakKib = 64 * 1024;
constexpr int64_t kDataSetElements = 18;  // a header of 10, one point of 3 reals, 2 zeros

struct InspectRun {
  int status = -1;
  std::string out;  // standard output, unless sent to /dev/null
  std::string err;
};

// Runs the inspector in `folder` with `arguments`; its standard output is
// kept where `keep_output`, else thrown away (a listing of millions of rows).
InspectRun Inspect(const fs::path& folder, const std::vector<std::string>& arguments,
                   bool keep_output = true) {
  const fs::path out = folder / "inspect.out";
  const fs::path err = folder / "inspect.err";
  std::vector<std::string> words = {MORVEX_INSPECT_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out_fd =
        open(keep_output ? out.c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || chdir(folder.c_str()) != 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  InspectRun run;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  if (keep_output) run.out = read(out);
  run.err = read(err);
  return run;
}

// The largest peak resident size of the children run so far, in KiB.
int64_t PeakOfChildrenKib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

void WriteNameFile(const fs::path& folder) {
  std::string names;
  for (int line = 1; line <= 47; ++line) names.append(bench::BenchName(line)).push_back('\n');
  std::ofstream(folder / "MORVEX.NAM", std::ios::binary) << names;
}

// A VLE bank of the data sets `numbers` name (a data set's number decides
// its headerNumber and its values, so that equal numbers make copies).
void WriteBank(const fs::path& folder, const std::vector<int64_t>& numbers) {
  fs::create_directories(folder);
  WriteNameFile(folder);
  const auto count = static_cast<int64_t>(numbers.size());
  std::ofstream pointer(folder / "VLE.PTR", std::ios::binary);
  std::ofstream index(folder / "VLE.IDX", std::ios::binary);
  std::ofstream packed(folder / "VLE.PAK", std::ios::binary);
  std::vector<std::byte> record(16 * 10);
  EncodeI64(record, 128, count + 1);                     // record 9
  EncodeI64(record, 144, 1 + kDataSetElements * count);  // record 10
  pointer.write(reinterpret_cast<const char*>(record.data()),
                static_cast<std::streamsize>(record.size()));
  std::vector<std::byte> block(2048);
  size_t in_block = 0;  // bytes of the block's 512 filled
  std::vector<std::byte> start(16);
  std::vector<std::byte> index_record(96);
  std::vector<std::byte> data_set(2 * kDataSetElements);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t k = numbers[static_cast<size_t>(i)];
    EncodeI64(start, 0, 1 + kDataSetElements * i);
    pointer.write(reinterpret_cast<const char*>(start.data()), 16);
    std::fill(index_record.begin(), index_record.end(), std::byte{0});
    EncodeI64(index_record, 0, 2);   // componentCount
    EncodeI64(index_record, 8, 1);   // kindCode
    EncodeI64(index_record, 16, 1);  // pointCount
    EncodeI64(index_record, 24, k);  // headerNumber
    EncodeF64(index_record, 32, 101.325);
    EncodeI64(index_record, 40, 1);
    EncodeI64(index_record, 48, 2);
    index.write(reinterpret_cast<const char*>(index_record.data()), 96);
    std::fill(data_set.begin(), data_set.end(), std::byte{0});
    EncodeI64(data_set, 0, 2);
    EncodeI64(data_set, 8, 1);
    EncodeI32(data_set, 16, 1);
    EncodeF32(data_set, 20, static_cast<float>(k % 1000) / 1000.0f);
    EncodeF32(data_set, 24, static_cast<float>(k % 997) / 997.0f);
    EncodeF32(data_set, 28, static_cast<float>(k));
    for (std::byte byte : data_set) {
      block[in_block++] = byte;
      if (in_block == 512) {
        packed.write(reinterpret_cast<const char*>(block.data()), 2048);
        std::fill(block.begin(), block.end(), std::byte{0});
        in_block = 0;
      }
    }
  }
  if (in_block > 0) packed.write(reinterpret_cast<const char*>(block.data()), 2048);
}

class InspectorMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "peak memory says nothing under a sanitizer";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(MORVEX_TEST_SCRATCH) / test->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs one command and holds its peak (and every one before) to the bound.
  InspectRun Measured(const fs::path& folder, const std::vector<std::string>& arguments, int status,
                      bool keep_output = true) {
    InspectRun run = Inspect(folder, arguments, keep_output);
    std::string command;
    for (const std::string& argument : arguments) command += " " + argument;
    EXPECT_EQ(run.status, status) << command << ": " << run.err;
    EXPECT_LT(PeakOfChildrenKib(), kPeakKib) << command;
    return run;
  }

  fs::path root_;
};

TEST_F(InspectorMemory, EveryCommandOnThreeMillionDataSets) {
  std::vector<int64_t> numbers(static_cast<size_t>(kDataSets));
  for (int64_t i = 0; i < kDataSets; ++i) numbers[static_cast<size_t>(i)] = i + 1;
  WriteBank(root_ / "a", numbers);
  // B: the same with a new data set after the first, so that every later
  // one is matched a place further on.
  numbers.insert(numbers.begin() + 1, kDataSets + 1);
  WriteBank(root_ / "b", numbers);
  const fs::path a = root_ / "a";

  EXPECT_EQ(Measured(a, {"check", "VLE"}, 0).out,
            "VLE:       3000000 data sets\n0 violations, 0 warnings\n");
  Measured(a, {"list", "VLE"}, 0, false);
  Measured(a, {"list", "VLE", "--json"}, 0, false);
  Measured(a, {"export", "VLE", "--format", "csv"}, 0, false);
  Measured(a, {"dump", "VLE.PTR", "--as", "PointerFile", "--bank", "VLE"}, 0, false);
  EXPECT_EQ(Measured(a, {"diff", "--with", (root_ / "b" / "MORVEX.NAM").string(), "VLE"}, 1).out,
            "VLE:       A 3000000 data sets, no reference file; B 3000001 data sets, no "
            "reference file\n"
            "  count: dataSets 3000000 (A), 3000001 (B)\n"
            "  data set 2 of B is not in A\n"
            "1 kind differs\n");
}

TEST_F(InspectorMemory, CheckOfThreeMillionCopiesShowsTwentyAndCountsTheRest) {
  WriteBank(root_, std::vector<int64_t>(static_cast<size_t>(kDataSets), 7));
  const InspectRun run = Measured(root_, {"check", "VLE"}, 0);
  std::istringstream lines(run.out);
  std::vector<std::string> shown;
  for (std::string line; std::getline(lines, line);) shown.push_back(line);
  ASSERT_EQ(shown.size(), 23u) << run.out;
  EXPECT_EQ(shown[0],
            "warning: VLE PackedDataFile VLE.PAK record 1 byte 36: data set 2 is an exact copy of "
            "data set 1: the same index record and packed data");
  EXPECT_EQ(shown[20], "warning: VLE PackedDataFile VLE.PAK: and 2,999,979 more data sets like it");
  EXPECT_EQ(shown[21], "VLE:       3000000 data sets");
  EXPECT_EQ(shown[22], "0 violations, 2999999 warnings");
}

TEST_F(InspectorMemory, SparseFilesWhoseCountersClaimMillions) {
  // An 8 KB bank whose PointerFile counts 5,000,000 data sets, its
  // PointerFile and DataSetIndexFile that long but holes, read as zeros.
  WriteNameFile(root_);
  constexpr int64_t kClaimed = 5000000;
  {
    std::vector<std::byte> counters(16 * 10);
    EncodeI64(counters, 128, kClaimed + 1);
    EncodeI64(counters, 144, 1);
    std::ofstream(root_ / "VLE.PTR", std::ios::binary)
        .write(reinterpret_cast<const char*>(counters.data()), 160);
  }
  fs::resize_file(root_ / "VLE.PTR", 16 * (10 + kClaimed));
  std::ofstream(root_ / "VLE.IDX", std::ios::binary).close();
  fs::resize_file(root_ / "VLE.IDX", 96 * kClaimed);
  std::ofstream(root_ / "VLE.PAK", std::ios::binary).close();
  fs::resize_file(root_ / "VLE.PAK", 8192);

  Measured(root_, {"list", "VLE"}, 0, false);
  EXPECT_EQ(Measured(root_, {"check", "VLE"}, 1).out,
            "violation: VLE PointerFile VLE.PTR record 11 byte 160: startPosition 0 of data set 1 "
            "is not an odd position from 1 on\n"
            "VLE:       stopped at data set 1\n"
            "1 violation, 0 warnings\n");
  EXPECT_EQ(Measured(root_, {"diff", "--with", "MORVEX.NAM", "VLE"}, 2).err,
            "morvex-inspect: VLE data set 1: startPosition 0 is no position\n");
}

}  // namespace
}  // namespace morvex::testing
