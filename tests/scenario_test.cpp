// Runs every scenario folder under scenarios/ against the real program.
//
// A scenario is one run, or several runs one after the other in the same
// working directory (folders run1, run2, ... inside the scenario). A run
// folder holds:
//   given/             files put in the working directory before the run
//                      (a name ending in .hex is decoded, see hex_bytes.h)
//   answers            the operator's answers, fed to standard input as they
//                      stand
//   arguments          the program's command-line arguments, one line as a
//                      shell takes them (absent: none)
//   expected/stdout    the console output, exactly (LF line ends, see below)
//   expected/stderr    the reports on standard error, exactly (absent: none)
//   expected/status    the exit status (absent: 0)
//   expected/files/    every file the run writes or changes, byte for byte
//                      (.hex decoded as above)
//   expected/lines/    the same for the files the program writes line by
//                      line, with LF line ends (see below)
// A scenario whose first run gives no MORVEX.NAM gets tests/fixtures/MORVEX.NAM
// and an empty RUN.LOG (the RunFile it names) before that run, unless the run
// folder holds a file "no-name-file".
// After the run, every file in the working directory must be one the
// scenario gave (unchanged) or one it expects.
//
// Line ends. The program ends the lines of the files it writes line by line
// (STOFF.AS1 to STOFF.AS3, ActWorkFile2, ActWorkFile3) with the platform's
// line end, LF on Linux and CR LF on Windows, while its fixed-length record
// files (JOURNAL.DAT, the reference files, ActWorkFile1) and binary files have
// no line ends at all. So a file written line by line is expected under
// expected/lines/, not expected/files/, written with LF line ends: every LF
// in it stands for the platform's line end, and it must not hold a CR. Files
// under expected/files/ are compared as they stand on every platform.
// The console follows the platform the same way: expected/stdout and
// expected/stderr are written with LF, and for the Windows program every LF
// in them stands for CR LF (a Windows console program's text-mode output).
// Inputs (given/, answers) are used as they stand on every platform: a
// scenario that wants CR LF exports or answers writes them with CR LF.
//
// The program under test comes from the environment:
//   MORVEX_BINARY    the program (absent: the one built beside this runner)
//   MORVEX_RUNNER    a command put before it (the wine loader for the
//                    Windows program, or an emulator)
//   MORVEX_PLATFORM  "windows" for the Windows program, whose line end is
//                    CR LF; absent or anything else: LF
// The test preset "windows" sets them to run the suite against
// build-windows/morvex.exe under wine.
//
// morvex-inspect reads back what the runs stored. A run folder may hold
//   inspect                  command lines of morvex-inspect, one a line
//                            (its arguments, as a shell takes them), run in
//                            the working directory after the program
//   expected/inspect.stdout  their standard output, one after the other
//   expected/inspect.stderr  their standard error (absent: none)
//   expected/inspect.status  their exit statuses, one a line (absent: all 0)
// A run folder without answers does not run the program (a scenario that
// only inspects the files it gives). After every run of the program whose
// exit status is 0, `morvex-inspect check` must pass on the files it left
// (exit status 0, or 2 where it says that no file of the bank is there;
// skipped where no inspector was built). The inspector is
// the one built beside this runner, or MORVEX_INSPECT_BINARY run with
// MORVEX_RUNNER (its console then follows MORVEX_PLATFORM's line ends like
// the program's).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/hex_bytes.h"
#include "support/round_trip.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

// The program under test, as the environment names it.
struct Program {
  std::string binary;
  std::string runner;    // empty: run directly
  std::string line_end;  // of the files it writes line by line and of its console
};

const Program& TheProgram() {
  static const Program program = [] {
    const char* binary = std::getenv("MORVEX_BINARY");
    const char* runner = std::getenv("MORVEX_RUNNER");
    const char* platform = std::getenv("MORVEX_PLATFORM");
    return Program{binary != nullptr && *binary != '\0' ? binary : MORVEX_BINARY,
                   runner != nullptr ? runner : "",
                   platform != nullptr && std::string_view(platform) == "windows" ? "\r\n" : "\n"};
  }();
  return program;
}

// `text` with every LF replaced by the platform's line end.
std::string WithPlatformLineEnds(const std::string& text) {
  const std::string& line_end = TheProgram().line_end;
  if (line_end == "\n") return text;
  std::string converted;
  for (char c : text) {
    if (c == '\n') {
      converted += line_end;
    } else {
      converted += c;
    }
  }
  return converted;
}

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

// The files a run expects: expected/files/ as they stand and expected/lines/
// with the platform's line ends.
std::map<std::string, std::string> LoadExpectedFiles(const fs::path& expected) {
  std::map<std::string, std::string> files = LoadTree(expected / "files");
  for (const auto& [name, bytes] : LoadTree(expected / "lines")) {
    if (bytes.find('\r') != std::string::npos) {
      ADD_FAILURE() << expected / "lines" / name << " holds a CR; write it with LF line ends";
    }
    if (!files.emplace(name, WithPlatformLineEnds(bytes)).second) {
      ADD_FAILURE() << expected << ": " << name << " is under both files/ and lines/";
    }
  }
  return files;
}

std::string Quote(const std::string& text) { return ShellQuoted(text); }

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

// Runs the program in `work` with standard input from `answers`, standard
// output and error to `out` and `err`.
void RunProgram(const fs::path& work, const fs::path& answers, const fs::path& out,
                const fs::path& err, int* status, const std::string& arguments = "") {
  const Program& program = TheProgram();
  std::string command =
      "cd " + Quote(work.string()) + " && " + (program.runner.empty() ? "" : program.runner + " ") +
      Quote(program.binary) + (arguments.empty() ? "" : " " + arguments) + " < " +
      Quote(answers.string()) + " > " + Quote(out.string()) + " 2> " + Quote(err.string());
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "the program did not exit normally: " << raw;
  *status = WEXITSTATUS(raw);
}

fs::path MakeScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "morvex-scenario-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::vector<fs::path> RunFolders(const fs::path& scenario) {
  std::vector<fs::path> runs;
  if (fs::exists(scenario / "answers") || fs::exists(scenario / "inspect")) return {scenario};
  for (const auto& entry : fs::directory_iterator(scenario)) {
    if (entry.is_directory() && entry.path().filename().string().starts_with("run")) {
      runs.push_back(entry.path());
    }
  }
  std::sort(runs.begin(), runs.end());
  return runs;
}

// The inspector under test and how its console ends lines.
struct Inspector {
  std::string command;  // empty: none was built
  bool platform_line_ends = false;
};

const Inspector& TheInspector() {
  static const Inspector inspector = [] {
    const char* binary = std::getenv("MORVEX_INSPECT_BINARY");
    if (binary != nullptr && *binary != '\0') {
      const std::string& runner = TheProgram().runner;
      return Inspector{(runner.empty() ? "" : runner + " ") + Quote(binary), true};
    }
#ifdef MORVEX_INSPECT_BINARY
    return Inspector{Quote(MORVEX_INSPECT_BINARY), false};
#else
    return Inspector{};
#endif
  }();
  return inspector;
}

std::string InspectorLineEnds(const std::string& text) {
  return TheInspector().platform_line_ends ? WithPlatformLineEnds(text) : text;
}

struct InspectorRun {
  int status = -1;
  std::string out;
  std::string err;
};

class ScenarioTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    work_ = MakeScratchDirectory();
    ASSERT_FALSE(work_.empty()) << "cannot make a scratch directory";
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
    int status = 0;
    const bool runs_program = fs::exists(run / "answers");
    if (runs_program) {
      std::string arguments =
          fs::exists(run / "arguments") ? ReadFile(run / "arguments") : std::string();
      while (!arguments.empty() && (arguments.back() == '\n' || arguments.back() == '\r')) {
        arguments.pop_back();
      }
      ASSERT_NO_FATAL_FAILURE(RunProgram(work_, run / "answers", out, err, &status, arguments));
    }

    fs::path expected = run / "expected";
    std::string want_status = fs::exists(expected / "status") ? ReadFile(expected / "status") : "0";
    EXPECT_EQ(status, std::stoi(want_status)) << "exit status of " << run;
    std::string got_out = ReadFile(out);
    std::string want_out = WithPlatformLineEnds(ReadFile(expected / "stdout"));
    EXPECT_EQ(ShowText(got_out), ShowText(want_out)) << "standard output of " << run;
    std::string got_err = ReadFile(err);
    std::string want_err =
        WithPlatformLineEnds(fs::exists(expected / "stderr") ? ReadFile(expected / "stderr") : "");
    EXPECT_EQ(ShowText(got_err), ShowText(want_err)) << "standard error of " << run;
    fs::remove(out);
    fs::remove(err);

    for (const auto& [name, bytes] : LoadExpectedFiles(expected)) known_[name] = bytes;
    std::map<std::string, std::string> left = LoadTree(work_);
    for (const auto& [name, bytes] : left) {
      auto found = known_.find(name);
      if (found == known_.end()) {
        ADD_FAILURE() << run << " left a file it should not have written: " << name << "\n"
                      << DumpBytes(bytes, 0, 64);
        continue;
      }
      ExpectSameBytes(run.string() + ": " + name, bytes, found->second);
      if (bytes != found->second && bytes == WithPlatformLineEnds(found->second)) {
        ADD_FAILURE() << name << " differs only in its line ends: a file written line by line "
                      << "is expected under expected/lines/";
      }
    }
    for (const auto& [name, bytes] : known_) {
      EXPECT_TRUE(left.count(name)) << run << " should have left " << name;
    }
    Inspect(run, runs_program && status == 0);
  }

  // Runs the inspector's command lines of `run` and, after a run of the
  // program that ended well, `check` on what it left.
  void Inspect(const fs::path& run, bool check_bank) {
    std::ifstream commands(run / "inspect");
    std::string line, got_out, got_err, got_status;
    while (commands && std::getline(commands, line)) {
      if (line.empty()) continue;
      InspectorRun result = RunInspector(line);
      got_out += result.out;
      got_err += result.err;
      got_status += std::to_string(result.status) + "\n";
    }
    if (fs::exists(run / "inspect")) {
      const fs::path expected = run / "expected";
      auto want = [&](const char* name) {
        return fs::exists(expected / name) ? ReadFile(expected / name) : std::string();
      };
      std::string want_status = want("inspect.status");
      if (!fs::exists(expected / "inspect.status")) {
        for (char c : got_status) {
          if (c == '\n') want_status += "0\n";
        }
      }
      EXPECT_EQ(got_status, want_status) << "inspector exit statuses of " << run;
      EXPECT_EQ(ShowText(got_out), ShowText(InspectorLineEnds(want("inspect.stdout"))))
          << "inspector output of " << run;
      EXPECT_EQ(ShowText(got_err), ShowText(InspectorLineEnds(want("inspect.stderr"))))
          << "inspector errors of " << run;
    }
    if (check_bank && !TheInspector().command.empty() && fs::exists(work_ / "MORVEX.NAM")) {
      InspectorRun result = RunInspector("check");
      // A run that built nothing leaves nothing to check, which check says
      // with status 2.
      const bool nothing_built =
          result.status == 2 && result.out.empty() &&
          result.err.find("no file of the data bank exists") != std::string::npos;
      EXPECT_TRUE(result.status == 0 || nothing_built)
          << "morvex-inspect check after " << run << " (status " << result.status << "):\n"
          << result.out << result.err;
      if (result.status == 0) RoundTrips(run);
    }
  }

  // After a run that ended well: every kind whose files it left, exported by
  // the inspector and built into an empty folder, gives the same files.
  void RoundTrips(const fs::path& run) {
    const RoundTripTools tools{
        (TheProgram().runner.empty() ? "" : TheProgram().runner + " ") + Quote(TheProgram().binary),
        TheInspector().command};
    const std::string scenario = fs::relative(run, MORVEX_SCENARIO_DIR).generic_string();
    for (const RoundTripKind& kind : RoundTripKinds()) {
      const RoundTripOutcome outcome = RoundTrip(
          tools, work_, kind, work_.parent_path() / (work_.filename().string() + ".round-trip"));
      if (!outcome.present) continue;
      const auto refused = KnownRefusals().find(scenario + " " + kind.name);
      if (refused != KnownRefusals().end()) {
        EXPECT_FALSE(outcome.exported) << run << ": " << kind.name
                                       << " was expected to be refused (" << refused->second << ")";
        EXPECT_NE(outcome.export_err.find(refused->second), std::string::npos)
            << run << ": " << kind.name << " export: " << outcome.export_err;
        continue;
      }
      EXPECT_TRUE(outcome.exported)
          << run << ": export " << kind.name << ": " << outcome.export_err;
      if (KnownLeftovers().count(scenario + " " + kind.name) > 0) {
        EXPECT_FALSE(outcome.failures.empty())
            << run << ": " << kind.name << " was expected to keep records of an earlier build";
        continue;
      }
      for (const std::string& failure : outcome.failures) {
        ADD_FAILURE() << run << ": round trip of " << kind.name << ": " << failure;
      }
    }
    fs::remove_all(work_.parent_path() / (work_.filename().string() + ".round-trip"));
  }

  // Banks the export rightly refuses: "scenario[/run] KIND" and a part of
  // the inspector's report.
  static const std::map<std::string, std::string>& KnownRefusals() {
    static const std::map<std::string, std::string> kRefusals = {
        // Component 4 came twice: the lists name its first block, STOFF.DAT keeps the last.
        {"component-out-of-order-and-missing COMPONENT", "STOFF.AS1 line 2 does not hold"},
    };
    return kRefusals;
  }

  // Banks whose files keep records of an earlier, larger build that a build
  // does not rewrite (nor, so, a build of the export in an empty folder), or
  // bytes beyond the next free element that a build leaves as they are:
  // "scenario[/run] KIND". The export and its build must still succeed.
  static const std::set<std::string>& KnownLeftovers() {
    static const std::set<std::string> kLeftovers = {
        "act-rebuild-smaller ACT",
        "component-number-ends-blocks/run2 COMPONENT",
        "journal-entries-and-bad-exports/run1 JOURNAL",
        "journal-entries-and-bad-exports/run6 JOURNAL",
        "vle-update-zeroes-trailing-elements VLE",
    };
    return kLeftovers;
  }

  // Runs the inspector in the working directory with `arguments`.
  InspectorRun RunInspector(const std::string& arguments) {
    InspectorRun result;
    if (TheInspector().command.empty()) {
      ADD_FAILURE() << "morvex-inspect was not built (CLI11 or nlohmann/json missing)";
      return result;
    }
    const fs::path out = work_.parent_path() / (work_.filename().string() + ".inspect.stdout");
    const fs::path err = work_.parent_path() / (work_.filename().string() + ".inspect.stderr");
    const std::string command = "cd " + Quote(work_.string()) + " && " + TheInspector().command +
                                " " + arguments + " > " + Quote(out.string()) + " 2> " +
                                Quote(err.string());
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return result;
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

std::string Decoded(std::string_view notation) {
  std::string bytes, error;
  EXPECT_TRUE(DecodeHexBytes(notation, &bytes, &error)) << error;
  return bytes;
}

// `count` bytes of the file at `path` from `offset` on (fewer at its end).
std::string ReadRange(const fs::path& path, uint64_t offset, size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// A VLE data set appended to a PackedDataFile that reaches beyond 4 GiB, so
// that neither a signed nor an unsigned 32-bit file offset would do. The
// PointerFile says that the next free element is 536871297, element 129 of
// record 2097154, whose bytes start at 4 GiB + 2048; the file does not exist
// yet, so the block loads as zeros and the two records written make a file of
// 2097155 records with a hole before them (sparse where the file system can).
// The file is too large for a scenario folder's byte-for-byte comparison, so
// this test reads only the records written.
TEST(LargeBankFile, DataSetIsStoredBeyondFourGiB) {
  fs::path work = MakeScratchDirectory();
  ASSERT_FALSE(work.empty()) << "cannot make a scratch directory";
  constexpr uint64_t kBlockOffset = (uint64_t{1} << 32) + 2048;  // record 2097154
  constexpr uint64_t kFileSize = kBlockOffset + 2 * 2048;
  {
    std::error_code error;
    WriteFile(work / "probe", "");
    fs::resize_file(work / "probe", kFileSize, error);
    fs::remove(work / "probe");
    if (error) {
      fs::remove_all(work);
      GTEST_SKIP() << "the file system refuses a file of " << kFileSize
                   << " bytes: " << error.message();
    }
  }
  WriteFile(work / "MORVEX.NAM", ReadFile(fs::path(MORVEX_FIXTURE_DIR) / "MORVEX.NAM"));
  WriteFile(work / "RUN.LOG", "");
  WriteFile(work / "VLEREF.TXT", "    0\n");
  WriteFile(work / "VLE.TXT",
            "21  2    101.33    7    1    2    0    0    12  34\n"
            "       0.1      0.44      86.4         0\n"
            "       0.5      0.63      80.0         0\n");
  WriteFile(work / "VLE.PTR", Decoded("00*128 i64:1 i64:0 i64:536871297 i64:0"));
  WriteFile(work / "answers", "3\n1\nN\n");

  int status = -1;
  ASSERT_NO_FATAL_FAILURE(
      RunProgram(work, work / "answers", work / "stdout", work / "stderr", &status));
  EXPECT_EQ(status, 0) << ReadFile(work / "stderr");

  EXPECT_EQ(fs::file_size(work / "VLE.PAK"), kFileSize);
  ExpectSameBytes("VLE.PAK from byte 4 GiB + 2048", ReadRange(work / "VLE.PAK", kBlockOffset, 4096),
                  Decoded("00*256                       # elements 1-128 of the block\n"
                          "i64:2 i64:1 i32:2            # header, elements 129-138\n"
                          "f32:0.1 f32:0.44 f32:86.4    # point 1, elements 139-144\n"
                          "f32:0.5 f32:0.63 f32:80      # point 2, elements 145-150\n"
                          "00*4 @304 00*1744 @2048      # elements 151-152 stay zero\n"
                          "00*2048 @4096                # (12 + 4*2*2) div 256 + 2 = 2 records\n"));
  ExpectSameBytes("VLE.PTR", ReadFile(work / "VLE.PTR"),
                  Decoded("00*128 i64:2 i64:0              # record 9: next data set 2\n"
                          "i64:536871321 i64:0             # record 10: 536871168 + 151 + 2\n"
                          "i64:536871297 i64:0 @176        # record 11: data set 1\n"));
  ExpectSameBytes("VLE.IDX", ReadFile(work / "VLE.IDX"),
                  Decoded("i64:2 i64:1 i64:2 i64:7 f64:101.33 i64:1 i64:2 i64:0 i64:0"
                          " i16:12 i16:34 00*20 @96"));
  if (!HasFailure()) fs::remove_all(work);
}

// `--version` names the project's version, the same in both programs, and
// the commit built from where the build knew it.
TEST(CommandLine, VersionNamesTheProjectVersion) {
  fs::path work = MakeScratchDirectory();
  ASSERT_FALSE(work.empty()) << "cannot make a scratch directory";
  WriteFile(work / "answers", "");
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(
      RunProgram(work, work / "answers", work / "stdout", work / "stderr", &status, "--version"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(work / "stderr"), "");
  const std::string line_end = TheProgram().line_end;
  const std::regex version_line("morvex " MORVEX_VERSION "( \\(commit [0-9a-f]+(-modified)?\\))?" +
                                line_end);
  const std::string version = ReadFile(work / "stdout");
  EXPECT_TRUE(std::regex_match(version, version_line)) << ShowText(version);

  if (!TheInspector().command.empty()) {
    const std::string command = "cd " + Quote(work.string()) + " && " + TheInspector().command +
                                " --version > inspect.stdout";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Both programs of one build name the same version and commit.
    EXPECT_EQ(ShowText(ReadFile(work / "inspect.stdout")),
              ShowText("morvex-inspect" + version.substr(std::string("morvex").size())));
  }
}

// A minimal reader of XML that holds the file to being well-formed: one
// root element, every element closed in order, attributes quoted once each,
// text and attribute values free of '<' and of '&' outside an entity. It
// keeps every element with its attributes and the chain of its ancestors.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<size_t> ancestors;  // indexes into the element list, outermost first
  std::string text;               // the text directly inside it
};

bool ReadXml(const std::string& xml, std::vector<XmlElement>* elements, std::string* error) {
  size_t at = 0;
  std::vector<size_t> open;
  bool root_seen = false;
  auto fail = [&](const std::string& what) {
    *error = what + " at byte " + std::to_string(at);
    return false;
  };
  auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_' ||
           c == '.';
  };
  auto valid_text = [](std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '<') return false;
      if (text[i] != '&') continue;
      const size_t end = text.find(';', i);
      if (end == std::string_view::npos) return false;
      const std::string_view entity = text.substr(i + 1, end - i - 1);
      if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" &&
          entity != "apos" && !entity.starts_with("#")) {
        return false;
      }
    }
    return true;
  };
  if (xml.starts_with("<?xml")) {
    at = xml.find("?>");
    if (at == std::string::npos) return fail("an unclosed declaration");
    at += 2;
  }
  while (at < xml.size()) {
    const size_t next = xml.find('<', at);
    const std::string_view text =
        std::string_view(xml).substr(at, (next == std::string::npos ? xml.size() : next) - at);
    if (!valid_text(text)) return fail("text with a stray '<' or '&'");
    if (open.empty() && text.find_first_not_of(" \n\r\t") != std::string_view::npos) {
      return fail("text outside the root element");
    }
    if (!open.empty()) (*elements)[open.back()].text += text;
    if (next == std::string::npos) break;
    at = next + 1;
    if (xml.compare(at, 1, "/") == 0) {
      ++at;
      size_t end = at;
      while (end < xml.size() && name_char(xml[end])) ++end;
      const std::string name = xml.substr(at, end - at);
      if (open.empty() || (*elements)[open.back()].name != name) {
        return fail("a closing tag </" + name + "> that closes no open element");
      }
      if (end >= xml.size() || xml[end] != '>') return fail("a closing tag without '>'");
      open.pop_back();
      at = end + 1;
      continue;
    }
    XmlElement element;
    size_t end = at;
    while (end < xml.size() && name_char(xml[end])) ++end;
    element.name = xml.substr(at, end - at);
    if (element.name.empty()) return fail("a tag without a name");
    if (open.empty() && root_seen) return fail("a second root element");
    root_seen = true;
    element.ancestors = open;
    at = end;
    bool closed = false;
    for (;;) {
      while (at < xml.size() && std::isspace(static_cast<unsigned char>(xml[at]))) ++at;
      if (at >= xml.size()) return fail("a tag that does not end");
      if (xml[at] == '>') {
        ++at;
        break;
      }
      if (xml.compare(at, 2, "/>") == 0) {
        at += 2;
        closed = true;
        break;
      }
      size_t name_end = at;
      while (name_end < xml.size() && name_char(xml[name_end])) ++name_end;
      const std::string name = xml.substr(at, name_end - at);
      if (name.empty() || xml.compare(name_end, 2, "=\"") != 0) {
        return fail("an attribute that is not name=\"value\"");
      }
      const size_t value_end = xml.find('"', name_end + 2);
      if (value_end == std::string::npos) return fail("an attribute value that does not end");
      const std::string value = xml.substr(name_end + 2, value_end - name_end - 2);
      if (!valid_text(value)) return fail("an attribute value with a stray '<' or '&'");
      if (!element.attributes.emplace(name, value).second) {
        return fail("attribute " + name + " twice");
      }
      at = value_end + 1;
    }
    elements->push_back(std::move(element));
    if (!closed) open.push_back(elements->size() - 1);
  }
  if (!open.empty()) return fail("<" + (*elements)[open.back()].name + "> never closed");
  if (!root_seen) return fail("no root element");
  return true;
}

// The inspector run in `work` with `arguments`; its exit status.
int RunInspectorIn(const fs::path& work, const std::string& arguments) {
  const std::string command = "cd " + Quote(work.string()) + " && " + TheInspector().command + " " +
                              arguments + " > inspect.out 2> inspect.err";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The plot area of a picture: the rect of class plot-area.
struct PlotArea {
  double left = 0, top = 0, right = 0, bottom = 0;
};
PlotArea PlotAreaOf(std::vector<XmlElement>& elements) {
  for (XmlElement& element : elements) {
    if (element.name == "rect" && element.attributes["class"] == "plot-area") {
      const double left = std::stod(element.attributes["x"]);
      const double top = std::stod(element.attributes["y"]);
      return {left, top, left + std::stod(element.attributes["width"]),
              top + std::stod(element.attributes["height"])};
    }
  }
  ADD_FAILURE() << "no plot area";
  return {};
}

// plot writes a well-formed SVG picture in which every point of the data
// set is a marker of its series, placed inside the plot area, carrying its
// values, with the data set number and the component names in the title.
// A data set whose kind code the profile gives no series is drawn by its
// field names.
// The bank: three VLE data sets (data set 2 of kindCode 9, so with
// pointValue2) over a directory of the components 1 BENZENE and 2 WATER.
TEST(Plot, EveryPointIsAMarkerOfAWellFormedPicture) {
  if (TheInspector().command.empty()) GTEST_SKIP() << "morvex-inspect was not built";
  const fs::path work = MakeScratchDirectory();
  ASSERT_FALSE(work.empty()) << "cannot make a scratch directory";
  const fs::path scenarios(MORVEX_SCENARIO_DIR);
  std::map<std::string, std::string> given =
      LoadTree(scenarios / "inspect-check-copies-and-nothing-built" / "run2" / "given");
  given["STOFF.DAT"] = LoadTree(scenarios / "inspect-check-export" / "given")["STOFF.DAT"];
  given["MORVEX.NAM"] = ReadFile(fs::path(MORVEX_FIXTURE_DIR) / "MORVEX.NAM");
  for (const auto& [name, bytes] : given) WriteFile(work / name, bytes);

  ASSERT_EQ(RunInspectorIn(work, "plot VLE 2 --output plot.svg"), 0)
      << ReadFile(work / "inspect.err");
  // Kind code 9 has no series in the default profile: field names, said so.
  EXPECT_NE(ReadFile(work / "inspect.err").find("VLE data set 2: kind code 9: no meaning given"),
            std::string::npos)
      << ReadFile(work / "inspect.err");
  std::vector<XmlElement> elements;
  std::string error;
  ASSERT_TRUE(ReadXml(ReadFile(work / "plot.svg"), &elements, &error)) << error;
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0].name, "svg");
  EXPECT_EQ(elements[0].attributes["xmlns"], "http://www.w3.org/2000/svg");
  const PlotArea area = PlotAreaOf(elements);

  const std::map<std::string, std::vector<float>> values = {{"x1", {0.1f, 0.5f, 0.9f}},
                                                            {"y1", {0.44f, 0.63f, 0.88f}},
                                                            {"pointValue1", {86.4f, 80.0f, 78.4f}},
                                                            {"pointValue2", {1.5f, 2.5f, 3.5f}}};
  // Every pair of a composition column and a point value, each point once.
  std::map<std::pair<std::string, std::string>, std::set<int>> found;
  std::string texts;
  for (XmlElement& element : elements) {
    texts += element.text + "\n";
    if (element.name != "circle" || element.attributes["class"] != "point") continue;
    ASSERT_FALSE(element.ancestors.empty());
    XmlElement& series = elements[element.ancestors.back()];
    ASSERT_EQ(series.attributes["class"], "series");
    const std::string x_name = series.attributes["data-x"];
    const std::string y_name = series.attributes["data-y"];
    ASSERT_TRUE(values.count(x_name) && values.count(y_name)) << x_name << " " << y_name;
    const int point = std::stoi(element.attributes["data-point"]);
    ASSERT_TRUE(point >= 1 && point <= 3) << point;
    EXPECT_EQ(std::stof(element.attributes["data-x"]), values.at(x_name)[point - 1]);
    EXPECT_EQ(std::stof(element.attributes["data-y"]), values.at(y_name)[point - 1]);
    EXPECT_TRUE((found[{x_name, y_name}].insert(point).second)) << "point " << point << " twice";
    const double cx = std::stod(element.attributes["cx"]);
    const double cy = std::stod(element.attributes["cy"]);
    EXPECT_TRUE(cx >= area.left && cx <= area.right && cy >= area.top && cy <= area.bottom)
        << cx << "," << cy;
  }
  const std::set<int> all = {1, 2, 3};
  const std::map<std::pair<std::string, std::string>, std::set<int>> expected = {
      {{"x1", "pointValue1"}, all},
      {{"x1", "pointValue2"}, all},
      {{"y1", "pointValue1"}, all},
      {{"y1", "pointValue2"}, all}};
  EXPECT_EQ(found, expected);
  EXPECT_NE(texts.find("VLE data set 2"), std::string::npos) << texts;
  EXPECT_NE(texts.find("BENZENE + WATER"), std::string::npos) << texts;

  // --output - writes the same picture to standard output, and no file "-".
  ASSERT_EQ(RunInspectorIn(work, "plot VLE 2 --output -"), 0) << ReadFile(work / "inspect.err");
  EXPECT_EQ(ReadFile(work / "inspect.out"), InspectorLineEnds(ReadFile(work / "plot.svg")));
  EXPECT_FALSE(fs::exists(work / "-"));

  // A data set the bank does not hold writes nothing.
  EXPECT_EQ(RunInspectorIn(work, "plot VLE 4 --output none.svg"), 2);
  EXPECT_FALSE(fs::exists(work / "none.svg"));
  if (!HasFailure()) fs::remove_all(work);
}

// The demo bank, built once by the program from examples/demo (every kind).
// The scratch folder is removed when the test program ends.
const fs::path& DemoBank() {
  struct Scratch {
    fs::path path;
    ~Scratch() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  };
  static const Scratch work{[] {
    const fs::path scratch = MakeScratchDirectory();
    fs::copy(MORVEX_DEMO_DIR, scratch, fs::copy_options::recursive);
    WriteFile(scratch / "answers", "ALL\n1\n\n\n\n\n\n\n\n\n");
    int status = -1;
    RunProgram(scratch, scratch / "answers", scratch / "build.out", scratch / "build.err", &status);
    EXPECT_EQ(status, 0) << ReadFile(scratch / "build.err");
    return scratch;
  }()};
  return work.path;
}

// Each kind's diagram of the demo: a well-formed picture, every point a
// marker inside the plot area, the axes as the default profile names them,
// the title with the system and its condition, a legend entry per curve
// naming each data set.
struct DemoPlot {
  std::string arguments;
  std::string title;
  std::string y_label;
  std::string x_label;
  std::vector<std::string> legend;  // each entry, in order
  size_t markers;
  bool zero_line;
};

void PrintTo(const DemoPlot& plot, std::ostream* out) { *out << plot.arguments; }

class PlotOfTheDemo : public ::testing::TestWithParam<DemoPlot> {};

TEST_P(PlotOfTheDemo, DrawsTheKindsDiagram) {
  if (TheInspector().command.empty()) GTEST_SKIP() << "morvex-inspect was not built";
  const DemoPlot& plot = GetParam();
  const fs::path& work = DemoBank();
  ASSERT_EQ(RunInspectorIn(work, plot.arguments + " --output plot.svg"), 0)
      << ReadFile(work / "inspect.err");
  EXPECT_EQ(ReadFile(work / "inspect.err"), "");
  std::vector<XmlElement> elements;
  std::string error;
  ASSERT_TRUE(ReadXml(ReadFile(work / "plot.svg"), &elements, &error)) << error;
  const PlotArea area = PlotAreaOf(elements);
  std::map<std::string, std::string> texts;
  std::vector<std::string> legend;
  size_t markers = 0;
  bool zero_line = false;
  for (XmlElement& element : elements) {
    const std::string& kind = element.attributes["class"];
    if (element.name == "text" && !kind.empty()) texts[kind] = element.text;
    if (element.name == "line" && kind == "zero-line") zero_line = true;
    if (element.name == "text" && !element.ancestors.empty() &&
        elements[element.ancestors.back()].attributes["class"] == "legend-entry") {
      legend.push_back(element.text);
    }
    if (element.name != "circle" || kind != "point") continue;
    ++markers;
    const double cx = std::stod(element.attributes["cx"]);
    const double cy = std::stod(element.attributes["cy"]);
    EXPECT_TRUE(cx >= area.left && cx <= area.right && cy >= area.top && cy <= area.bottom)
        << cx << "," << cy;
  }
  EXPECT_EQ(texts["title"], plot.title);
  EXPECT_EQ(texts["y-label"], plot.y_label);
  EXPECT_EQ(texts["x-label"], plot.x_label);
  EXPECT_EQ(legend, plot.legend);
  EXPECT_EQ(markers, plot.markers);
  EXPECT_EQ(zero_line, plot.zero_line);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlotOfTheDemo,
    ::testing::Values(
        DemoPlot{"plot VLE 1",
                 "ETHANOL + WATER at P = 101.325 kPa",
                 "T / °C",
                 "x1 (ETHANOL), y1 (ETHANOL)",
                 {"liquid (x1)", "vapour (y1)"},
                 30,
                 false},
        DemoPlot{"plot VLE 1 3 --title 'Two systems' --width 900 --height 600",
                 "Two systems",
                 "T / °C",
                 "x1, y1",
                 {"1: ETHANOL + WATER, liquid (x1)", "1: ETHANOL + WATER, vapour (y1)",
                  "3: BENZENE + TOLUENE, liquid (x1)", "3: BENZENE + TOLUENE, vapour (y1)"},
                 44,
                 false},
        DemoPlot{"plot LLE 1",
                 "WATER + BENZENE",
                 "T / °C",
                 "x1' (WATER), x1'' (WATER)",
                 {"liquid 1 (x1')", "liquid 2 (x1'')"},
                 2,
                 false},
        DemoPlot{"plot HE 1",
                 "BENZENE + CYCLOHEXANE at T = 298.15 K, P = 101.325 kPa",
                 "H^E / J/mol",
                 "x1 (BENZENE)",
                 {"BENZENE + CYCLOHEXANE"},
                 9,
                 true},
        DemoPlot{"plot CPE --component benzene",
                 "BENZENE + TOLUENE at T = 298.15 K, P = 101.325 kPa",
                 "Cp / J/(mol·K)",
                 "x1 (BENZENE)",
                 {"BENZENE + TOLUENE"},
                 5,
                 false},
        DemoPlot{"plot GLE 1 4",
                 "CARBON DIOXIDE + WATER at P = 101.325 kPa",
                 "x1 (CARBON DIOXIDE)",
                 "T / K",
                 {"1: CARBON DIOXIDE + WATER", "4: CARBON DIOXIDE + WATER"},
                 10,
                 false},
        DemoPlot{"plot ACT 1 2",
                 "ETHANOL in WATER; METHANOL in WATER",
                 "γ∞",
                 "T / °C",
                 {"1: ETHANOL in WATER", "2: METHANOL in WATER"},
                 6,
                 false}));

// A profile that gives VLE kind code 1 no series: the picture falls back to
// the field names, and standard error says so.
TEST(Plot, AKindCodeWithoutASeriesIsDrawnByFieldNames) {
  if (TheInspector().command.empty()) GTEST_SKIP() << "morvex-inspect was not built";
  const fs::path& work = DemoBank();
  std::string profile = ReadFile(MORVEX_PROFILE_FILE);
  const std::string series = "\"series\": \"isobaric T-x-y\",";
  ASSERT_NE(profile.find(series), std::string::npos);
  profile.erase(profile.find(series), series.size());
  WriteFile(work / "no-series.json", profile);
  ASSERT_EQ(RunInspectorIn(work, "plot VLE 1 --profile no-series.json --output plain.svg"), 0)
      << ReadFile(work / "inspect.err");
  EXPECT_EQ(ReadFile(work / "inspect.err"),
            InspectorLineEnds("morvex-inspect: VLE data set 1: kind code 1: no meaning given; "
                              "drawn by field names\n"));
  std::vector<XmlElement> elements;
  std::string error;
  ASSERT_TRUE(ReadXml(ReadFile(work / "plain.svg"), &elements, &error)) << error;
  std::map<std::string, std::string> texts;
  for (XmlElement& element : elements) texts[element.attributes["class"]] = element.text;
  EXPECT_EQ(texts["y-label"], "pointValue1");
  EXPECT_EQ(texts["x-label"], "x1, y1");
  EXPECT_EQ(texts["title"], "ETHANOL + WATER at P = 101.325 kPa");
}

}  // namespace
}  // namespace morvex::testing
