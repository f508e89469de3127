// A build gives the same bytes, console lines, reports, warnings and exit
// status whatever the number of threads that convert its lines: random
// exports of every packed bank, of the ACT bank, the component directory,
// the journal and the reference files, each with a fault planted at a random
// place (a character no field takes, a line cut short, a count beyond the
// limits, the export cut off) and digits split by a blank on up to 40 lines
// (warned of, the first 20 shown), built on the in-memory file system with
// one thread and with many, in create mode and as an update. The warnings
// all come before a report that stops the build, and are of lines before
// the line it names; the whole export, which is clean, gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "banks/build_pipeline.h"
#include "common/mem_file_system.h"
#include "config/name_file.h"
#include "dialogue/kind_table.h"
#include "support/bench_exports.h"
#include "support/kind_step.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

struct Bank {
  std::string code;
  int kind;                  // menu number
  std::vector<int> exports;  // name-file lines of the exports it reads
  int planted;               // the one of them the faults are planted in
};

const std::vector<Bank>& Banks() {
  static const std::vector<Bank> kBanks = {
      {"VLE", 3, {9, 10}, 9},       {"LLE", 4, {15, 16}, 15}, {"HE", 5, {21, 22}, 21},
      {"GLE", 7, {36, 37}, 36},     {"CPE", 8, {42, 43}, 42}, {"ACT", 6, {27, 28}, 27},
      {"STOFF", 1, {2}, 2},         {"JOURNAL", 2, {7}, 7},   {"VLE_REF", 3, {9, 10}, 10},
      {"ACT_REF", 6, {27, 28}, 28},
  };
  return kBanks;
}

void PrintTo(const Bank& bank, std::ostream* out) { *out << bank.code; }

// The ACT work files, which a build creates new.
constexpr int kActWorkFileLines[] = {29, 30, 31};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What one build left: its exit status, console lines, reports and files.
struct Outcome {
  int status = 0;
  std::string out;
  std::string error;
  std::map<std::string, std::string> files;
};

class PipelineTest : public ::testing::TestWithParam<Bank> {
 protected:
  void SetUp() override {
    const Bank& bank = GetParam();
    const fs::path folder = fs::temp_directory_path() /
                            ("morvex_pipeline_" + bank.code + "_" + std::to_string(::getpid()));
    bench::ExportSizes sizes;
    // Several blocks of lines, batches and commits of every kind.
    sizes.data_sets = 2500;
    sizes.act_lines = 12000;
    sizes.components = 1500;
    sizes.entries = 6000;
    sizes.seed = 1000 + static_cast<uint64_t>(bank.kind);
    bench::WriteBenchFolder(folder, sizes);
    for (int line = 1; line <= kNameFileLines; ++line) {
      names_.set_name(line, std::string(bench::BenchName(line)));
    }
    for (int line : bank.exports) {
      exports_[std::string(bench::BenchName(line))] = ReadFile(folder / bench::BenchName(line));
    }
    export_ = exports_.at(std::string(bench::BenchName(bank.planted)));
    fs::remove_all(folder);
  }

  // Builds `text` onto `start` (the files before the run) with `threads`.
  Outcome Build(const std::string& text, const std::map<std::string, std::string>& start,
                RunMode mode, int threads) {
    const Bank& bank = GetParam();
    MemFileSystem file_system;
    for (const auto& [path, bytes] : start) file_system.SetContents(path, bytes);
    for (int line : kActWorkFileLines) file_system.Remove(std::string(bench::BenchName(line)));
    for (const auto& [path, bytes] : exports_) file_system.SetContents(path, bytes);
    file_system.SetContents(std::string(bench::BenchName(bank.planted)), text);
    std::ostringstream out;
    std::ostringstream error;
    Outcome outcome;
    outcome.status = testing::RunKindStep(KindTable()[static_cast<size_t>(bank.kind - 1)], mode,
                                          names_, file_system, out, error, {.threads = threads});
    outcome.out = out.str();
    outcome.error = error.str();
    outcome.files = file_system.AllContents();
    return outcome;
  }

  // The export with faults planted by `random`: on some lines a digit
  // between two digits made a blank, which the build warns of, and mostly
  // one fault that stops it.
  std::string Planted(std::mt19937_64& random) const {
    std::vector<std::string> lines = Lines(export_);
    const size_t first = 2;  // the two comment lines (or count lines) stay
    const size_t splits = random() % 3 == 0 ? 0 : random() % 40;
    for (size_t k = 0; k < splits; ++k) {
      std::string& line = lines[first + random() % (lines.size() - first)];
      std::vector<size_t> inner;
      for (size_t i = 1; i + 1 < line.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(line[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(line[i])) &&
            std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
          inner.push_back(i);
        }
      }
      if (!inner.empty()) line[inner[random() % inner.size()]] = ' ';
    }
    const size_t at = first + random() % (lines.size() - first);
    std::string& line = lines[at];
    switch (random() % 5) {
      case 0:  // a character no field takes, often in the first columns, where
               // every export keeps numbers
        if (!line.empty()) {
          const size_t columns = random() % 2 == 0 ? std::min<size_t>(line.size(), 8) : line.size();
          line[random() % columns] = 'X';
        }
        break;
      case 1:  // a line cut short inside a field
        if (line.size() > 3) line = line.substr(0, 1 + random() % (line.size() - 1)) + "-.";
        break;
      case 2:  // three digits more in the first field: a count beyond the limits
        line = "999" + line;
        break;
      case 3:  // the export ends inside a data set
        lines.resize(at);
        break;
      case 4:  // no fault but the split digits
        break;
    }
    std::string text;
    for (const std::string& kept : lines) text += kept + "\n";
    return text;
  }

  // The warnings come before the report that stops the build, if any, and
  // name lines up to the one it names.
  static void ExpectWarningsBeforeTheStop(const Outcome& outcome, const std::string& what) {
    static const std::regex kLine(" LINE ([0-9]+)");
    std::vector<int64_t> warned;
    bool reported = false;
    for (const std::string& line : Lines(outcome.error)) {
      std::smatch match;
      const bool has_line = std::regex_search(line, match, kLine);
      if (line.starts_with(" WARNING: ")) {
        EXPECT_FALSE(reported) << what << ": a warning after the report: " << line;
        if (has_line) warned.push_back(std::stoll(match[1]));
        continue;
      }
      if (reported || !has_line) continue;
      reported = true;
      for (int64_t warned_line : warned) {
        EXPECT_LE(warned_line, std::stoll(match[1])) << what << ": " << outcome.error;
      }
    }
  }

  static void ExpectSame(const Outcome& one, const Outcome& many, const std::string& what) {
    EXPECT_EQ(one.status, many.status) << what;
    EXPECT_EQ(one.out, many.out) << what;
    EXPECT_EQ(one.error, many.error) << what;
    ASSERT_EQ(one.files.size(), many.files.size()) << what;
    for (const auto& [path, bytes] : one.files) {
      auto other = many.files.find(path);
      ASSERT_NE(other, many.files.end()) << what << ": " << path;
      EXPECT_TRUE(bytes == other->second) << what << ": " << path << " differs";
    }
  }

  NameFile names_;
  std::map<std::string, std::string> exports_;  // by path
  std::string export_;                          // the one planted in
};

TEST_P(PipelineTest, OneThreadAndManyGiveTheSameBankReportsAndStatus) {
  const Bank& bank = GetParam();
  // The whole export, then an update of the same onto it.
  const Outcome whole = Build(export_, {}, RunMode::kCreate, 1);
  ASSERT_EQ(whole.status, 0) << whole.error;
  EXPECT_EQ(whole.error, "") << "the clean export warns";
  ExpectSame(whole, Build(export_, {}, RunMode::kCreate, 8), bank.code + " whole export");
  ExpectSame(Build(export_, whole.files, RunMode::kUpdate, 1),
             Build(export_, whole.files, RunMode::kUpdate, 5), bank.code + " update");

  std::mt19937_64 random(static_cast<uint64_t>(bank.kind) * 7919);
  int failed = 0;
  int warned = 0;
  for (int trial = 0; trial < 12; ++trial) {
    const std::string text = Planted(random);
    const RunMode mode = trial % 3 == 2 ? RunMode::kUpdate : RunMode::kCreate;
    const auto& start =
        mode == RunMode::kUpdate ? whole.files : std::map<std::string, std::string>{};
    const Outcome one = Build(text, start, mode, 1);
    if (one.status != 0) ++failed;
    if (one.error.find(" WARNING: ") != std::string::npos) ++warned;
    ExpectWarningsBeforeTheStop(one, bank.code + " trial " + std::to_string(trial));
    for (int threads : {2, 7}) {
      ExpectSame(one, Build(text, start, mode, threads),
                 bank.code + " trial " + std::to_string(trial) + " with " +
                     std::to_string(threads) + " threads");
    }
  }
  // The planted faults end many builds early (one in a text field is stored
  // as it reads), and the split digits give warnings where the kind looks
  // for them (not in the journal's and the reference exports).
  EXPECT_GE(failed, 3);
  if (bank.code != "JOURNAL" && bank.code.find("_REF") == std::string::npos) {
    EXPECT_GE(warned, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Banks, PipelineTest, ::testing::ValuesIn(Banks()),
                         [](const auto& info) { return info.param.code; });

}  // namespace
}  // namespace morvex
