// Power cuts, modelled on the in-memory file system.
//
// An update build of 2,100 data sets (commits after 1024 and 2048 of them
// and at the end) onto a bank of 600 runs on a MemFileSystem that records
// every write and every sync. A power cut after any of those events leaves
// each file as it was at its last sync, plus any of its later writes: none
// of them, all of them (as a killed run leaves them), a random subset, or a
// random subset of their 4 KiB pages (a write torn where the disk's pages
// end). For every such moment and choice, what is left must
//   - pass morvex-inspect's check without a violation,
//   - count the data sets it held before the run and whole batches of this
//     one (1024 each, or all), each byte for byte as an uninterrupted build
//     stores it, so that nothing held before is damaged,
//   - and, after an update with the same export, be exactly the bank of a
//     build that was never interrupted: the one before the run, the batches
//     the cut run kept, and the whole export again.
// The reference file is rewritten at every run; after the next run it must
// be whole again. One test syncs the commits on the build's own thread, so
// that its writes and syncs come in the same order at every run; the other
// runs the writer thread, as the program does, on a disk whose syncs take a
// while, so that commits find it busy and the counters trail the data.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "banks/bank_check.h"
#include "banks/durable_commits.h"
#include "common/mem_file_system.h"
#include "config/name_file.h"
#include "dialogue/kind_table.h"
#include "inspect/inspector.h"
#include "support/bank_holding.h"
#include "support/bench_exports.h"
#include "support/kind_step.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

constexpr int64_t kDataSetsPerCommit = 1024;
constexpr uint64_t kPage = 4096;

struct PackedBank {
  BankKind kind;
  std::string code;
  int first_line;  // of its six name-file lines, the MixtureInputFile's
  int64_t index_length;
  uint64_t seed;
};

std::ostream& operator<<(std::ostream& out, const PackedBank& bank) { return out << bank.code; }

const std::vector<PackedBank>& PackedBanks() {
  static const std::vector<PackedBank> kBanks = {
      {BankKind::kVle, "VLE", 9, 96, 31},   {BankKind::kLle, "LLE", 15, 112, 41},
      {BankKind::kHe, "HE", 21, 128, 51},   {BankKind::kGle, "GLE", 36, 160, 71},
      {BankKind::kCpe, "CPE", 42, 128, 81},
  };
  return kBanks;
}

// Files in the in-memory file system are named after their name-file line.
std::string Name(int line) { return "F" + std::to_string(line); }

using Files = std::map<std::string, std::string>;

// A short account of where `found` stops being a prefix of (or equal to) `whole`.
std::string Mismatch(const std::string& whole, const std::string& found, bool prefix) {
  const size_t common = std::min(whole.size(), found.size());
  if (found.size() == (prefix ? common : whole.size()) && whole.compare(0, common, found) == 0) {
    return "";
  }
  size_t at = 0;
  while (at < common && whole[at] == found[at]) ++at;
  return "differs from byte " + std::to_string(at) + " on (" + std::to_string(found.size()) +
         " bytes against " + std::to_string(whole.size()) + ")";
}

class PowerCutTest : public ::testing::TestWithParam<PackedBank> {
 protected:
  static constexpr int64_t kBaseCount = 600;
  static constexpr int64_t kRunCount = 2100;  // two whole batches and part of a third

  void SetUp() override {
    const PackedBank& bank = GetParam();
    scratch_ = fs::temp_directory_path() /
               ("morvex-power-cut-" + bank.code + "-" + std::to_string(std::random_device()()));
    fs::create_directories(scratch_);
    for (int line = 1; line <= kNameFileLines; ++line) names_.set_name(line, Name(line));
    // The exports: the bank before the run from one seed; the run's export
    // from another, and its first whole batches, which the generator makes
    // as the same data sets (every export draws from its own seed in turn).
    base_export_ = Export(kBaseCount, bank.seed + 1000);
    run_export_ = Export(kRunCount, bank.seed);
    const std::string reference = ReadExport(scratch_ / "exports", bank.first_line + 1);
    for (int64_t batches = 1; batches * kDataSetsPerCommit < kRunCount; ++batches) {
      run_prefixes_[batches * kDataSetsPerCommit] = Export(batches * kDataSetsPerCommit, bank.seed);
    }
    run_prefixes_[kRunCount] = run_export_;

    MemFileSystem start;
    start.SetContents(Name(bank.first_line + 1), reference);
    start_files_ = Built(start, {base_export_});
    uninterrupted_ = CountedOf(Built(start, {base_export_, run_export_}));
    ASSERT_EQ(uninterrupted_.count, kBaseCount + kRunCount);
    ASSERT_EQ(CountedOf(start_files_).count, kBaseCount);

    // The inspector reads real files: its name file and the exports are put
    // down once, the bank's files for every check.
    std::string names;
    for (int line = 1; line <= kNameFileLines; ++line) {
      names += (scratch_ / Name(line)).string() + "\n";
    }
    WriteFile(scratch_ / "MORVEX.NAM", names);
    WriteFile(scratch_ / Name(bank.first_line), run_export_);
    WriteFile(scratch_ / Name(bank.first_line + 1), reference);
  }

  void TearDown() override {
    std::error_code error;
    fs::remove_all(scratch_, error);
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  static std::string ReadExport(const fs::path& folder, int line) {
    std::ifstream in(folder / std::string(bench::BenchName(line)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The bank's export of `count` data sets drawn from `seed`.
  std::string Export(int64_t count, uint64_t seed) {
    bench::ExportSizes sizes;
    sizes.data_sets = count;
    sizes.act_lines = 1;
    sizes.components = 500;
    sizes.entries = 20;
    sizes.fewest_points = 1;
    sizes.most_points = 8;
    sizes.seed = seed;
    const fs::path folder = scratch_ / "exports";
    bench::WriteBenchFolder(folder, sizes);
    return ReadExport(folder, GetParam().first_line);
  }

  // Runs the bank's step of a pass (its reference file, then the bank) in
  // update mode on `file_system` with `export_text`, after the check of the
  // bank that the pass makes first; returns the status.
  int Update(MemFileSystem& file_system, const std::string& export_text) {
    file_system.SetContents(Name(GetParam().first_line), export_text);
    std::ostringstream out;
    error_.str("");
    KindSelection kinds{};
    kinds[static_cast<size_t>(GetParam().kind) - 1] = true;
    try {
      CheckBanksToExtend(names_, file_system, kinds, RunMode::kUpdate);
    } catch (const ProgramEnd& end) {
      error_ << end.report();
      return static_cast<int>(end.status());
    }
    return RunKindStep(KindTable()[static_cast<size_t>(GetParam().kind) - 1], RunMode::kUpdate,
                       names_, file_system, out, error_, options_);
  }

  // The files after updates with each export in turn, from `start`.
  Files Built(const MemFileSystem& start, const std::vector<std::string>& exports) {
    MemFileSystem file_system = Copy(start.AllContents());
    for (const std::string& text : exports) {
      EXPECT_EQ(Update(file_system, text), 0) << error_.str();
    }
    return file_system.AllContents();
  }

  static MemFileSystem Copy(const Files& files) {
    MemFileSystem file_system;
    for (const auto& [path, bytes] : files) file_system.SetContents(path, bytes);
    return file_system;
  }

  std::string PointerName() const { return Name(GetParam().first_line + 3); }
  std::string PackedName() const { return Name(GetParam().first_line + 4); }
  std::string IndexName() const { return Name(GetParam().first_line + 5); }
  std::string ReferenceName() const { return Name(GetParam().first_line + 2); }

  static const std::string& Get(const Files& files, const std::string& path) {
    static const std::string kMissing;
    auto found = files.find(path);
    return found == files.end() ? kMissing : found->second;
  }

  Holding CountedOf(const Files& files) const {
    const std::string* bank[] = {&Get(files, PointerName()), &Get(files, PackedName()),
                                 &Get(files, IndexName())};
    return HoldingFrom(GetParam().index_length,
                       [&](int file, size_t most) { return bank[file]->substr(0, most); });
  }

  // morvex-inspect's check of the bank on `files`: its status and report.
  int Check(const Files& files, std::string* report) {
    for (const std::string& path : {PointerName(), PackedName(), IndexName(), ReferenceName()}) {
      fs::remove(scratch_ / path);
      auto found = files.find(path);
      if (found != files.end()) WriteFile(scratch_ / path, found->second);
    }
    std::ostringstream out;
    int status = 2;
    try {
      inspect::BankFiles bank_files(RealFileSystem(), (scratch_ / "MORVEX.NAM").string());
      status = inspect::Check(bank_files, {GetParam().kind}, inspect::Output{out});
    } catch (const ProgramEnd& end) {
      out << end.report();
    } catch (const std::exception& failure) {
      out << failure.what();
    }
    *report = out.str();
    return status;
  }

  // The bank an uninterrupted run gives after the cut run kept `kept` data
  // sets: the bank before the run, those data sets, and the export again.
  const Holding& Expected(int64_t kept) {
    auto found = expected_.find(kept);
    if (found != expected_.end()) return found->second;
    std::vector<std::string> exports = {run_export_};
    if (kept > 0) {
      auto prefix = run_prefixes_.find(kept);
      EXPECT_NE(prefix, run_prefixes_.end()) << kept;
      if (prefix != run_prefixes_.end()) exports.insert(exports.begin(), prefix->second);
    }
    return expected_[kept] = CountedOf(Built(Copy(start_files_), exports));
  }

  // The data sets `found` counts are those of `whole`, byte for byte; all of
  // them unless `prefix`.
  static void ExpectSameDataSets(const Holding& whole, const Holding& found, bool prefix,
                                 const std::string& when) {
    EXPECT_EQ(Mismatch(whole.pointer_records, found.pointer_records, prefix), "")
        << "PointerFile" << when;
    EXPECT_EQ(Mismatch(whole.index_records, found.index_records, prefix), "")
        << "DataSetIndexFile" << when;
    EXPECT_EQ(Mismatch(whole.packed_elements, found.packed_elements, prefix), "")
        << "PackedDataFile" << when;
  }

  // Checks what a power cut left (`left`, at `where`).
  void ExpectWhole(const Files& left, const std::string& where) {
    SCOPED_TRACE(where);
    const Holding counted = CountedOf(left);
    const int64_t kept = counted.count - kBaseCount;
    ASSERT_TRUE(kept >= 0 && (kept % kDataSetsPerCommit == 0 || kept == kRunCount))
        << "the bank counts " << counted.count << " data sets";
    ExpectSameDataSets(uninterrupted_, counted, /*prefix=*/true, "");
    // The next free position is where the uninterrupted bank's next data set starts.
    const int64_t next_start = counted.count == uninterrupted_.count
                                   ? uninterrupted_.next_position
                                   : DecodeI64(uninterrupted_.pointer_records,
                                               static_cast<size_t>(16 * (10 + counted.count) - 32));
    EXPECT_EQ(counted.next_position, next_start);
    std::string report;
    EXPECT_EQ(Check(left, &report), 0) << report;
    ++kept_counts_[kept];

    MemFileSystem resumed = Copy(left);
    ASSERT_EQ(Update(resumed, run_export_), 0) << error_.str();
    const Files after = resumed.AllContents();
    const Holding& expected = Expected(kept);
    const Holding now = CountedOf(after);
    EXPECT_EQ(now.count, expected.count);
    EXPECT_EQ(now.next_position, expected.next_position);
    ExpectSameDataSets(expected, now, /*prefix=*/false, " after the next run");
    EXPECT_TRUE(Get(after, ReferenceName()) == Get(start_files_, ReferenceName()))
        << "the reference file after the next run";
    // The check of the completed bank, once for each count kept (it holds the
    // same data sets whatever the cut left beyond them).
    if (kept_counts_[kept] == 1) {
      EXPECT_EQ(Check(after, &report), 0) << report;
    }
  }

  enum class Survival { kNone, kAll, kSubset, kPages };

  // The files a power cut leaves after the first `moment` events: each file
  // as at its last sync before then, plus the later writes `survival` keeps.
  static Files AfterPowerCut(const Files& start, const std::vector<MemFileEvent>& events,
                             size_t moment, Survival survival, std::mt19937_64& draw) {
    std::map<std::string, size_t> synced;  // path -> events before its last sync
    for (size_t i = 0; i < moment; ++i) {
      if (events[i].kind == MemFileEvent::Kind::kSync) synced[events[i].path] = i;
    }
    Files files = start;
    auto write = [&files](const std::string& path, uint64_t offset, std::string_view bytes) {
      std::string& file = files[path];
      if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
      file.replace(offset, bytes.size(), bytes);
    };
    auto coin = [&draw] { return (draw() & 1) != 0; };
    for (size_t i = 0; i < moment; ++i) {
      const MemFileEvent& event = events[i];
      if (event.kind == MemFileEvent::Kind::kSync) continue;
      auto last = synced.find(event.path);
      const bool durable = last != synced.end() && i < last->second;
      if (event.kind == MemFileEvent::Kind::kTruncate) {
        if (durable || survival == Survival::kAll || (survival != Survival::kNone && coin())) {
          files[event.path].resize(event.offset, '\0');
        }
        continue;
      }
      if (durable || survival == Survival::kAll) {
        write(event.path, event.offset, event.bytes);
      } else if (survival == Survival::kSubset) {
        if (coin()) write(event.path, event.offset, event.bytes);
      } else if (survival == Survival::kPages) {
        uint64_t at = event.offset;
        const uint64_t end = event.offset + event.bytes.size();
        while (at < end) {
          const uint64_t piece_end = std::min(end, (at / kPage + 1) * kPage);
          if (coin()) {
            write(event.path, at,
                  std::string_view(event.bytes).substr(at - event.offset, piece_end - at));
          }
          at = piece_end;
        }
      }
    }
    return files;
  }

  // Records an update with the run's export and checks every power cut in
  // it. `in_order`: the commits sync on the build's thread, so that the
  // counters of every whole batch but the last are written once.
  void CutEverywhere(MemFileSystem& file_system, bool in_order) {
    file_system.StartRecording();
    ASSERT_EQ(Update(file_system, run_export_), 0) << error_.str();
    file_system.StopRecording();
    const std::vector<MemFileEvent> events = file_system.events();
    ASSERT_EQ(CountedOf(file_system.AllContents()).count, uninterrupted_.count);
    int syncs = 0;
    for (const MemFileEvent& event : events) syncs += event.kind == MemFileEvent::Kind::kSync;
    // Three files at each of the two commits, and four at the end.
    if (in_order) {
      EXPECT_EQ(syncs, 2 * 3 + 4);
    }

    Files start = start_files_;
    start[Name(GetParam().first_line)] = run_export_;
    std::mt19937_64 draw(GetParam().seed);
    std::set<size_t> seen;  // states already checked, by hash
    int checked = 0;
    for (size_t moment = 0; moment <= events.size(); ++moment) {
      for (Survival survival :
           {Survival::kNone, Survival::kAll, Survival::kSubset, Survival::kPages}) {
        const Files left = AfterPowerCut(start, events, moment, survival, draw);
        std::string key;
        for (const std::string& path :
             {PointerName(), PackedName(), IndexName(), ReferenceName()}) {
          key += Get(left, path);
          key += '\0';
        }
        if (!seen.insert(std::hash<std::string>()(key)).second) continue;
        ++checked;
        ExpectWhole(left, "power cut after event " + std::to_string(moment) + " of " +
                              std::to_string(events.size()) + ", survival " +
                              std::to_string(static_cast<int>(survival)));
        if (HasFatalFailure()) return;
      }
    }
    std::cout << GetParam().code << ": " << events.size() << " events, " << checked
              << " distinct states checked; data sets kept (count:states):";
    for (const auto& [kept, states] : kept_counts_) std::cout << " " << kept << ":" << states;
    std::cout << "\n";
    EXPECT_EQ(kept_counts_.count(0), 1u);
    EXPECT_EQ(kept_counts_.count(kRunCount), 1u);
    // The counters of a batch are written at the next commit, once its data
    // is on the disk (those of the last whole batch give way to the end's),
    // so that the cuts find the bank at every one of them.
    if (in_order) {
      std::vector<int64_t> kept;
      for (const auto& [count, states] : kept_counts_) kept.push_back(count);
      EXPECT_EQ(kept, (std::vector<int64_t>{0, 1024, kRunCount}));
    }
  }

  fs::path scratch_;
  NameFile names_;
  std::ostringstream error_;
  std::string base_export_;
  std::string run_export_;
  std::map<int64_t, std::string> run_prefixes_;  // the run's export cut after whole batches
  Files start_files_;                            // the bank before the run
  Holding uninterrupted_;
  std::map<int64_t, Holding> expected_;  // by data sets kept
  std::map<int64_t, int> kept_counts_;
  BuildOptions options_;  // how the builds run
};

// Syncs on the build's thread: the same writes and syncs at every run.
TEST_P(PowerCutTest, EveryPowerCutLeavesWholeDataSetsAndTheNextRunCompletesTheBank) {
  MemFileSystem file_system = Copy(start_files_);
  options_.sync_commits_on_the_build_thread = true;
  CutEverywhere(file_system, /*every_batch=*/true);
}

// The writer thread, as the program runs it, on a disk whose syncs take a
// while: the build goes on meanwhile, commits may find the writer busy, and
// the writes and syncs interleave differently from run to run.
TEST_P(PowerCutTest, WithTheWriterThreadOnASlowDiskEveryCutIsStillWhole) {
  MemFileSystem file_system = Copy(start_files_);
  file_system.DelaySyncs(std::chrono::milliseconds(1));
  CutEverywhere(file_system, /*every_batch=*/false);
}

INSTANTIATE_TEST_SUITE_P(Banks, PowerCutTest, ::testing::ValuesIn(PackedBanks()),
                         [](const auto& info) { return info.param.code; });

}  // namespace
}  // namespace morvex::testing
