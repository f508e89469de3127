// What the inspector's tests share: a folder on the real disk with a name
// file and a journal bank of two entries, and the command line run in this
// process.
#ifndef MORVEX_INSPECT_INSPECT_TEST_SUPPORT_H_
#define MORVEX_INSPECT_INSPECT_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/cli.h"

namespace morvex::inspect::support {

namespace fs = std::filesystem;

struct InspectorRun {
  int status = -1;
  std::string out;
  std::string err;
};

// `morvex-inspect ARGUMENTS...`, on `file_system`.
inline InspectorRun RunInspector(const std::vector<std::string>& arguments,
                                 FileSystem& file_system = RealFileSystem()) {
  std::vector<std::string> words = {"morvex-inspect"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  InspectorRun run;
  run.status = RunInspect(static_cast<int>(words.size()), argv.data(), out, err, file_system);
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// JOURNAL.DAT of `entries` entries (codes 1, 2, ...) whose record 10 counts
// `counted` of them.
inline std::string JournalFile(int entries, int counted) {
  std::string records(9 * 72, ' ');
  std::string count = std::to_string(counted + 1);
  records += std::string(5 - count.size(), ' ') + count + std::string(67, ' ');
  for (int k = 1; k <= entries; ++k) {
    std::string entry = " " + std::to_string(k) + "Journal " + std::to_string(k);
    records += entry + std::string(72 - entry.size(), ' ');
  }
  return records;
}

// A folder with MORVEX.NAM naming the files of the test fixture's layout
// (line 7 JOURNAL.TXT, line 8 JOURNAL.DAT, ...) and a journal bank of two
// entries built.
class InspectorFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-inspect-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::string names;
    for (const char* name :
         {"RUN.LOG",     "STOFF.TXT",   "STOFF.DAT", "STOFF.AS1",  "STOFF.AS2", "STOFF.AS3",
          "JOURNAL.TXT", "JOURNAL.DAT", "VLE.TXT",   "VLEREF.TXT", "VLE.REF",   "VLE.PTR",
          "VLE.PAK",     "VLE.IDX",     "LLE.TXT",   "LLEREF.TXT", "LLE.REF",   "LLE.PTR",
          "LLE.PAK",     "LLE.IDX",     "HE.TXT",    "HEREF.TXT",  "HE.REF",    "HE.PTR",
          "HE.PAK",      "HE.IDX",      "ACT.TXT",   "ACTREF.TXT", "ACT.WK1",   "ACT.WK2",
          "ACT.WK3",     "ACT.REF",     "ACT.PTR",   "ACT.PAK",    "ACT.IDX",   "GLE.TXT",
          "GLEREF.TXT",  "GLE.REF",     "GLE.PTR",   "GLE.PAK",    "GLE.IDX",   "CPE.TXT",
          "CPEREF.TXT",  "CPE.REF",     "CPE.PTR",   "CPE.PAK",    "CPE.IDX"}) {
      names += std::string(name) + "\n";
    }
    Put(Path("MORVEX.NAM"), names);
    Put(Path("JOURNAL.DAT"), JournalFile(2, 2));
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder_);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // The command run on this folder's bank: --names before the arguments.
  InspectorRun Run(std::initializer_list<std::string> arguments) const {
    std::vector<std::string> words = {"--names", Path("MORVEX.NAM")};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunInspector(words);
  }

  // The names in the folder, sorted, one blank after each.
  std::string Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
  }

  fs::path folder_;
};

// What `export JOURNAL` writes of JournalFile(2, 2).
inline constexpr const char* kJournalExport = "    2\n   0 1Journal 1\n   0 2Journal 2\n";

}  // namespace morvex::inspect::support

#endif  // MORVEX_INSPECT_INSPECT_TEST_SUPPORT_H_
