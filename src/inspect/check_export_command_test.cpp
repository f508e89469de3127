// check-export warns of what the build warns of, in the build's words: the
// planted faults of the build's own tests, read from a folder on the disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/inspect_test_support.h"
#include "support/planted_findings.h"

namespace morvex::inspect {
namespace {

namespace fs = std::filesystem;

// Runs the inspector's check-export on export files and compares its status and output with what
// is expected. The fixture gives each test its own temporary folder, and Check builds the command
// line and returns the status, out and err of the run. One test writes planted faults and matches
// the warning lines, one pins the whole quiet output, and one reads the demo exports in place.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" gives two lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CheckExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-check-export-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
    // only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // A failed test keeps its folder, so the files it wrote can be looked at. This also skips the
    // removal when SetUp failed and folder_ is still empty.
    if (!HasFailure()) fs::remove_all(folder_);
  }

  // check-export KIND FILE, with no name file (so no component directory).
  support::InspectorRun Check(const std::string& kind, const fs::path& file,
                              const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"--names", (folder_ / "NONE.NAM").string(),
                                          "check-export", kind, file.string()};
    // Extra options go after the file name, behind the command's own arguments.
    arguments.insert(arguments.end(), more.begin(), more.end());
    return support::RunInspector(arguments);
  }

  fs::path folder_;
};

TEST_F(CheckExportTest, WarnsOfEveryPlantedFaultAsTheBuildDoes) {
  for (const testing::PlantedFinding& planted : testing::PlantedFindings()) {
    if (!planted.check_export) continue;
    const fs::path file = folder_ / planted.name;
    support::Put(file, planted.text);
    const support::InspectorRun run = Check(planted.kind, file);
    // Warnings alone leave the status at 0.
    EXPECT_EQ(run.status, 0) << planted.name << ": " << run.out << run.err;
    const std::string prefix = "warning: " + std::string(planted.role) + " " + file.string();
    const std::vector<std::string> lines = Lines(run.out);
    for (const testing::ExpectedWarning& expected : planted.warnings) {
      bool found = false;
      for (const std::string& line : lines) {
        // Both parts must be on the same line. The place follows the path directly, so it must
        // bring its own separator.
        found |= line.starts_with(prefix + expected.place) &&
                 line.find(expected.words) != std::string::npos;
      }
      EXPECT_TRUE(found) << planted.name << ": " << expected.place << "..." << expected.words
                         << "\nin:\n"
                         << run.out;
    }
    int warnings = 0;
    for (const std::string& line : lines) warnings += line.starts_with("warning: ") ? 1 : 0;
    // The exact count makes an unexpected extra warning fail too. With warning_lines 0 and two
    // expected warnings, exactly 2 lines must start with "warning: ".
    EXPECT_EQ(warnings, planted.warning_lines > 0 ? planted.warning_lines
                                                  : static_cast<int>(planted.warnings.size()))
        << planted.name << ":\n"
        << run.out;
  }
}

// --quiet gives the count of each kind of warning, and the status stays 0.
TEST_F(CheckExportTest, QuietGivesTheCountOfEachKind) {
  const fs::path file = folder_ / "VLE.TXT";
  support::Put(file, testing::ManySplitLines() + "\n");
  const support::InspectorRun run = Check("VLE", file, {"--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string path = file.string();
  // The whole output is compared, so an added line fails; the total is 25 + 1 = 26 warnings.
  EXPECT_EQ(run.out, "VLE MixtureInputFile " + path +
                         ": 25 FINDINGS OF A DIGIT GROUP SPLIT BY BLANKS\n"
                         "VLE MixtureInputFile " +
                         path +
                         ": 1 warning of blank header lines stored as data sets without points\n"
                         "VLE MixtureInputFile " +
                         path + ": 2 data sets read whole of 2; 0 errors, 26 warnings\n");
}

// The demo's exports are clean.
TEST_F(CheckExportTest, FindsNothingInTheDemoExports) {
  const std::vector<std::pair<std::string, std::string>> exports = {
      {"COMPONENT", "stoff.txt"}, {"VLE", "vle.txt"}, {"LLE", "lle.txt"}, {"HE", "he.txt"},
      {"ACT", "act.txt"},         {"GLE", "gle.txt"}, {"CPE", "cpe.txt"}};
  for (const auto& [kind, name] : exports) {
    const support::InspectorRun run = Check(kind, fs::path(MORVEX_DEMO_DIR) / name);
    EXPECT_EQ(run.status, 0) << kind;
    // The leading "; " keeps a count such as "10 errors" from matching.
    EXPECT_NE(run.out.find("; 0 errors, 0 warnings\n"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace morvex::inspect
