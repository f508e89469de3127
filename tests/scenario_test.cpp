// Runs every scenario folder under scenarios/ against the real program.
//
// A scenario is one run, or several runs one after the other in the same
// working directory (folders run1, run2, ... inside the scenario). A run
// folder holds:
//   given/             files put in the working directory before the run
//                      (a name ending in .hex is decoded, see hex_bytes.h)
//   answers            the operator's answers, fed to standard input
//   expected/stdout    the console output, exactly
//   expected/stderr    the reports on standard error, exactly (absent: none)
//   expected/status    the exit status (absent: 0)
//   expected/files/    every file the run writes or changes, byte for byte
//                      (.hex decoded as above)
// A scenario whose first run gives no MORVEX.NAM gets tests/fixtures/MORVEX.NAM
// and an empty RUN.LOG (the RunFile it names) before that run, unless the run
// folder holds a file "no-name-file".
// After the run, every file in the working directory must be one the
// scenario gave (unchanged) or one it expects. MORVEX_RUNNER, when set, is a
// command put before the program (for running it under an emulator).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/hex_bytes.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Files under `root` by their path relative to it, .hex decoded.
std::map<std::string, std::string> LoadTree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), root).generic_string();
    std::string bytes = ReadFile(entry.path());
    if (name.size() > 4 && name.ends_with(".hex")) {
      std::string decoded, error;
      if (!DecodeHexBytes(bytes, &decoded, &error)) {
        ADD_FAILURE() << entry.path() << ": " << error;
      }
      name.resize(name.size() - 4);
      bytes = decoded;
    }
    files[name] = bytes;
  }
  return files;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ShowText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "$\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
    }
  }
  return shown;
}

void ExpectSameBytes(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return;
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  ADD_FAILURE() << what << ": " << got.size() << " bytes, expected " << want.size()
                << "; first difference at byte " << at << "\n got:\n"
                << DumpBytes(got, at, 48) << " expected:\n"
                << DumpBytes(want, at, 48);
}

std::vector<fs::path> RunFolders(const fs::path& scenario) {
  std::vector<fs::path> runs;
  if (fs::exists(scenario / "answers")) return {scenario};
  for (const auto& entry : fs::directory_iterator(scenario)) {
    if (entry.is_directory() && entry.path().filename().string().starts_with("run")) {
      runs.push_back(entry.path());
    }
  }
  std::sort(runs.begin(), runs.end());
  return runs;
}

class ScenarioTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-scenario-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(work_);
  }

  void Run(const fs::path& run, bool first) {
    std::map<std::string, std::string> given = LoadTree(run / "given");
    if (first && !given.count("MORVEX.NAM") && !fs::exists(run / "no-name-file")) {
      given.emplace("MORVEX.NAM", ReadFile(fs::path(MORVEX_FIXTURE_DIR) / "MORVEX.NAM"));
      given.emplace("RUN.LOG", "");
    }
    for (const auto& [name, bytes] : given) {
      WriteFile(work_ / name, bytes);
      known_[name] = bytes;
    }
    fs::path out = work_.parent_path() / (work_.filename().string() + ".stdout");
    fs::path err = work_.parent_path() / (work_.filename().string() + ".stderr");
    const char* runner = std::getenv("MORVEX_RUNNER");
    std::string command = "cd " + Quote(work_.string()) + " && " +
                          (runner ? std::string(runner) + " " : "") + Quote(MORVEX_BINARY) + " < " +
                          Quote((run / "answers").string()) + " > " + Quote(out.string()) + " 2> " +
                          Quote(err.string());
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "the program did not exit normally: " << raw;
    int status = WEXITSTATUS(raw);

    fs::path expected = run / "expected";
    std::string want_status = fs::exists(expected / "status") ? ReadFile(expected / "status") : "0";
    EXPECT_EQ(status, std::stoi(want_status)) << "exit status of " << run;
    std::string got_out = ReadFile(out);
    std::string want_out = ReadFile(expected / "stdout");
    EXPECT_EQ(ShowText(got_out), ShowText(want_out)) << "standard output of " << run;
    std::string got_err = ReadFile(err);
    std::string want_err = fs::exists(expected / "stderr") ? ReadFile(expected / "stderr") : "";
    EXPECT_EQ(got_err, want_err) << "standard error of " << run;
    fs::remove(out);
    fs::remove(err);

    for (const auto& [name, bytes] : LoadTree(expected / "files")) known_[name] = bytes;
    std::map<std::string, std::string> left = LoadTree(work_);
    for (const auto& [name, bytes] : left) {
      auto found = known_.find(name);
      if (found == known_.end()) {
        ADD_FAILURE() << run << " left a file it should not have written: " << name << "\n"
                      << DumpBytes(bytes, 0, 64);
        continue;
      }
      ExpectSameBytes(run.string() + ": " + name, bytes, found->second);
    }
    for (const auto& [name, bytes] : known_) {
      EXPECT_TRUE(left.count(name)) << run << " should have left " << name;
    }
  }

  fs::path work_;
  std::map<std::string, std::string> known_;  // what each file must hold now
};

TEST_P(ScenarioTest, Runs) {
  fs::path scenario = fs::path(MORVEX_SCENARIO_DIR) / GetParam();
  std::vector<fs::path> runs = RunFolders(scenario);
  ASSERT_FALSE(runs.empty()) << scenario << " has no answers and no run folders";
  for (const fs::path& run : runs) {
    Run(run, run == runs.front());
    if (HasFailure()) break;
  }
}

std::vector<std::string> Scenarios() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(MORVEX_SCENARIO_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenario, ScenarioTest, ::testing::ValuesIn(Scenarios()), TestName);

}  // namespace
}  // namespace morvex::testing
