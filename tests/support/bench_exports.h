// Large, valid exports of every kind for measuring the builds, made from a
// fixed seed so that two runs build the same data bank.
//
// A bench folder holds a MORVEX.NAM naming files in the folder itself (the
// program runs there), an export for every kind, a reference export for
// every mixture bank, and BENCH.SIZES: one line per kind, its menu number and
// the count a build of it must store (components, journal entries, data sets
// or ACT lines).
#ifndef MORVEX_TESTS_SUPPORT_BENCH_EXPORTS_H_
#define MORVEX_TESTS_SUPPORT_BENCH_EXPORTS_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::bench {

struct ExportSizes {
  int64_t data_sets = 100000;  // per VLE, LLE, HE, GLE and CPE export
  int64_t act_lines = 32767;   // L, and S as well
  int64_t components = 9999;   // the last component number
  int64_t entries = 99998;     // journal entries, and entries of every reference export
  // Points per mixture data set, drawn from this range.
  int64_t fewest_points = 5;
  int64_t most_points = 30;
  uint64_t seed = 20260101;
};

// The sizes a build of the whole data bank is measured with, and a tenth of
// them for a quick run.
ExportSizes FullSizes();
ExportSizes SmallSizes();

inline constexpr char kSizesFileName[] = "BENCH.SIZES";

// The file of each name-file line (1 to 47) in a bench folder.
std::string_view BenchName(int line);

// One kind as the bench builds it: the name-file lines of what it reads and
// writes, and of the files an update extends (the others are rewritten).
struct BenchKind {
  int number;             // as the menu numbers it
  std::string_view code;  // "VLE"
  std::string_view unit;  // what its count counts
  std::vector<int> inputs;
  std::vector<int> outputs;
  std::vector<int> appended;
  std::vector<int> work_files;  // created new by every build (ACT)
};
const std::array<BenchKind, 8>& BenchKinds();

// A generated export without its comment lines (two characters, then
// "_#"): its data sets, to be repeated after the whole export.
std::string_view ExportBody(std::string_view text);

// Writes MORVEX.NAM, every export and BENCH.SIZES into `folder` (created if
// missing).
void WriteBenchFolder(const std::filesystem::path& folder, const ExportSizes& sizes);

// Writes into `folder` (created if missing) a MORVEX.NAM, the component
// export and the VLE export and its reference export alone, drawn as
// WriteBenchFolder draws them: the bank morvex-inspect is measured on.
void WriteVleFolder(const std::filesystem::path& folder, const ExportSizes& sizes);

// The ACT export alone: `lines` data lines with set and sequence numbers
// drawn from 1..lines (S = L), every line key once, in no order.
void WriteActExport(const std::filesystem::path& path, int64_t lines, uint64_t seed);

// BENCH.SIZES of `folder`: the count of each kind by menu number ([0] unused;
// -1 for a kind it does not name).
std::array<int64_t, 9> ReadBenchSizes(const std::filesystem::path& folder);

}  // namespace morvex::bench

#endif  // MORVEX_TESTS_SUPPORT_BENCH_EXPORTS_H_
