// The inspector on the in-memory file system: runs of the scenario suite
// that only inspect the files they give are run here with every file in
// memory, and must give the same bytes as the real program on the disk
// (standard output, standard error, the statuses and every file written),
// and leave no other file (runs that feed standard input or stand on
// folders are left to the disk). The output-file rules are checked in
// memory too: a file refused or a write that fails leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/mem_file_system.h"
#include "inspect/inspect_test_support.h"
#include "support/hex_bytes.h"

namespace morvex::inspect {
namespace {

namespace fs = std::filesystem;

using support::InspectorRun;

InspectorRun RunOn(MemFileSystem& files, const std::vector<std::string>& arguments) {
  return support::RunInspector(arguments, files);
}
using support::Contents;

// The files under `folder` by their paths from it ("bank/VLE.PAK"), a .hex
// file decoded under its name without ".hex".
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), folder).generic_string();
    std::string bytes = Contents(entry.path());
    if (name.ends_with(".hex")) {
      name.erase(name.size() - 4);
      std::string decoded, error;
      EXPECT_TRUE(morvex::testing::DecodeHexBytes(bytes, &decoded, &error))
          << entry.path() << error;
      bytes = decoded;
    }
    files[name] = bytes;
  }
  return files;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

class InspectScenarioInMemory : public ::testing::TestWithParam<const char*> {};

// The run's given files in memory (with the fixture's name file where it
// gives none), its inspector command lines run on them.
TEST_P(InspectScenarioInMemory, GivesTheBytesTheDiskGives) {
  const fs::path run = fs::path(MORVEX_SCENARIOS_DIR) / GetParam();
  MemFileSystem files;
  const std::map<std::string, std::string> given = FilesUnder(run / "given");
  for (const auto& [path, bytes] : given) files.SetContents(path, bytes);
  if (given.count("MORVEX.NAM") == 0 && !fs::exists(run / "no-name-file")) {
    files.SetContents("MORVEX.NAM", Contents(fs::path(MORVEX_FIXTURES_DIR) / "MORVEX.NAM"));
    files.SetContents("RUN.LOG", "");
  }
  const std::map<std::string, std::string> before = files.AllContents();

  std::string out, err, statuses;
  std::istringstream lines(Contents(run / "inspect"));
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.find_first_of("'\"\\"), std::string::npos) << "quoted: " << line;
    if (Words(line).empty()) continue;
    const InspectorRun one = RunOn(files, Words(line));
    out += one.out;
    err += one.err;
    statuses += std::to_string(one.status) + "\n";
  }
  const fs::path expected = run / "expected";
  EXPECT_EQ(out, Contents(expected / "inspect.stdout"));
  EXPECT_EQ(err, fs::exists(expected / "inspect.stderr") ? Contents(expected / "inspect.stderr")
                                                         : std::string());
  if (fs::exists(expected / "inspect.status")) {
    EXPECT_EQ(statuses, Contents(expected / "inspect.status"));
  } else {
    EXPECT_EQ(statuses.find_first_not_of("0\n"), std::string::npos) << statuses;
  }
  // Every file is one given, unchanged, or one the run expects written (or
  // the next run, where that run only holds what is expected of this one).
  std::map<std::string, std::string> written = FilesUnder(expected / "files");
  written.merge(FilesUnder(expected / "lines"));
  const std::string name = run.filename().string();
  if (name.starts_with("run")) {
    const fs::path next =
        run.parent_path() / ("run" + std::to_string(std::stoi(name.substr(3)) + 1));
    if (fs::exists(next) && !fs::exists(next / "given") && !fs::exists(next / "inspect") &&
        !fs::exists(next / "answers")) {
      written.merge(FilesUnder(next / "expected" / "files"));
      written.merge(FilesUnder(next / "expected" / "lines"));
    }
  }
  for (const auto& [path, bytes] : files.AllContents()) {
    auto found = written.find(path);
    if (found != written.end()) {
      EXPECT_EQ(bytes, found->second) << path;
      written.erase(found);
    } else {
      EXPECT_TRUE(before.count(path) != 0 && before.at(path) == bytes) << "left: " << path;
    }
  }
  for (const auto& [path, bytes] : written) ADD_FAILURE() << "not written: " << path;
}

INSTANTIATE_TEST_SUITE_P(Runs, InspectScenarioInMemory,
                         ::testing::Values("inspect-list-and-export/run1",
                                           "inspect-directory-and-act/run1",
                                           "inspect-cut-file/run1", "inspect-diff",
                                           "inspect-messages", "inspect-name-file-shared"));

// A write that fails on the disk leaves no file behind and the older file of
// that name as it was; --force replaces the kind's own export in one step.
TEST(OutputFileInMemory, AFailedWriteLeavesNothingAndForceReplacesWhole) {
  MemFileSystem files;
  std::string names;
  for (int line = 1; line <= 47; ++line) {
    names += line == 7   ? "JOURNAL.TXT\n"
             : line == 8 ? "JOURNAL.DAT\n"
                         : "F" + std::to_string(line) + "\n";
  }
  files.SetContents("MORVEX.NAM", names);
  std::string journal(9 * 72, ' ');
  journal += "    3" + std::string(67, ' ');
  for (const char* entry : {" 1Journal 1", " 2Journal 2"}) {
    journal += entry + std::string(72 - std::string(entry).size(), ' ');
  }
  files.SetContents("JOURNAL.DAT", journal);
  files.SetContents("out.txt", "older export\n");
  files.SetContents("JOURNAL.TXT", "older export\n");
  const std::map<std::string, std::string> before = files.AllContents();

  files.FailFromWrite(1);
  InspectorRun run = RunOn(files, {"export", "JOURNAL", "--output", "out.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("morvex-inspect: cannot write out.txt (as out.txt.")) << run.err;
  EXPECT_EQ(files.AllContents(), before);
  files.FailFromWrite(0);

  run = RunOn(files, {"export", "JOURNAL", "--output", "JOURNAL.TXT"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("this kind's own export; --force replaces it"), std::string::npos)
      << run.err;
  EXPECT_EQ(files.AllContents(), before);

  run = RunOn(files, {"export", "JOURNAL", "--output", "JOURNAL.TXT", "--force"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> after = before;
  after["JOURNAL.TXT"] = "    2\n   0 1Journal 1\n   0 2Journal 2\n";
  EXPECT_EQ(files.AllContents(), after);

  // A build holding the journal's lock is noted, the lock only looked at.
  files.HoldLock("JOURNAL.DAT", 4242);
  run = RunOn(files, {"check", "JOURNAL"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "morvex-inspect: NOTE: A BUILD IS RUNNING ON JOURNAL.DAT JOURNAL.DAT (MORVEX.NAM LINE "
            "8) (PROCESS 4242); WHAT IS SHOWN IS THAT BUILD'S LAST COMMIT\n");
}

}  // namespace
}  // namespace morvex::inspect
