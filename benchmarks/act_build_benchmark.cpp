// The whole ACT build at its largest, L = S = 32767, on the real file
// system: opening the file set, the sort through the three work files and
// the rebuild of the bank, as menu item 6 runs them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "banks/act_bank.h"
#include "common/failure.h"
#include "config/build_context.h"
#include "config/file_set.h"
#include "config/name_file.h"
#include "support/bench_exports.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;

constexpr int kLines = 32767;  // L, and S as well

// A scratch folder holding an ACT export of kLines data lines
// (bench::WriteActExport): set and sequence numbers drawn from 1..S (so most
// sets hold a line or two, some several, and many none), every line key
// once, the lines in no order.
class ActExport {
 public:
  ActExport() {
    std::string pattern = (fs::temp_directory_path() / "morvex-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    folder_ = pattern;
    for (int line = 1; line <= kNameFileLines; ++line) {
      names_.set_name(line, (folder_ / ("F" + std::to_string(line))).string());
    }
    std::ofstream(names_.name(28)) << "    0\n";  // the reference export
    bench::WriteActExport(names_.name(27), kLines, 32767);
  }
  ~ActExport() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const NameFile& names() const { return names_; }

  // The work files of the build before must go: they are created new.
  void RemoveWorkFiles() const {
    for (int line = 29; line <= 31; ++line) fs::remove(names_.name(line));
  }

 private:
  fs::path folder_;
  NameFile names_;
};

void BM_ActBuildLargest(benchmark::State& state) {
  ActExport act_export;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream error;
  Console console(in, out, error);
  RunState run;
  const BuildOptions options;
  ThreadPool pool(options.threads);
  for (auto _ : state) {
    state.PauseTiming();
    act_export.RemoveWorkFiles();
    out.str("");
    state.ResumeTiming();
    try {
      BankFileSet files =
          SelectFileSet(BankKind::kAct, act_export.names(), RealFileSystem(), console);
      BuildContext context{console, files, RunMode::kUpdate, run, pool, options, nullptr};
      BuildActBank(context);
      files.CloseAll();
    } catch (const InputError& error) {
      state.SkipWithError(std::string(error.report()).c_str());
      break;
    } catch (const ProgramEnd& end) {
      state.SkipWithError(std::string(end.report()).c_str());
      break;
    }
  }
  if (out.str().find("FINAL STORED ACT DATA SETS =   ") == std::string::npos) {
    state.SkipWithError("the build did not end with its final line");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ActBuildLargest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morvex

BENCHMARK_MAIN();
