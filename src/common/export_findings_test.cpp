#include "common/export_findings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/mem_file_system.h"
#include "config/name_file.h"
#include "dialogue/kind_table.h"
#include "support/kind_step.h"
#include "support/planted_findings.h"

namespace morvex {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each planted fault built as the dialogue builds it, on files named by
// their name-file lines ("F9"): the build warns of exactly what the table
// says, at the lines and columns it says, and stores as it always did.
class PlantedFindingTest : public ::testing::TestWithParam<testing::PlantedFinding> {};

TEST_P(PlantedFindingTest, TheBuildWarnsOfItWhereItIs) {
  const testing::PlantedFinding& planted = GetParam();
  NameFile names;
  for (int line = 1; line <= kNameFileLines; ++line) {
    names.set_name(line, "F" + std::to_string(line));
  }
  MemFileSystem file_system;
  file_system.SetContents("F" + std::to_string(planted.export_line), planted.text);
  if (planted.menu >= 3) {  // the bank's reference export, of no entries
    file_system.SetContents("F" + std::to_string(planted.export_line + 1), "    0\n");
  }
  for (const auto& [line, text] : planted.other_exports) {
    file_system.SetContents("F" + std::to_string(line), text);
  }
  std::ostringstream out, error;
  const int status = testing::RunKindStep(KindTable()[static_cast<size_t>(planted.menu - 1)],
                                          RunMode::kCreate, names, file_system, out, error);
  EXPECT_EQ(status, planted.status) << error.str();

  const std::string prefix =
      " WARNING: " + std::string(planted.role) + " F" + std::to_string(planted.export_line);
  const std::vector<std::string> lines = Lines(error.str());
  for (const testing::ExpectedWarning& expected : planted.warnings) {
    bool found = false;
    for (const std::string& line : lines) {
      found |= line.starts_with(prefix + expected.place) &&
               line.find(expected.words) != std::string::npos;
    }
    EXPECT_TRUE(found) << prefix << expected.place << "..." << expected.words << "\nin:\n"
                       << error.str();
  }
  int warnings = 0;
  for (const std::string& line : lines) warnings += line.starts_with(" WARNING: ") ? 1 : 0;
  EXPECT_EQ(warnings, planted.warning_lines > 0 ? planted.warning_lines
                                                : static_cast<int>(planted.warnings.size()))
      << error.str();
}

INSTANTIATE_TEST_SUITE_P(Faults, PlantedFindingTest,
                         ::testing::ValuesIn(testing::PlantedFindings()),
                         [](const auto& info) { return std::string(info.param.name); });

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo's exports are clean: every kind builds from them without a
// warning, the component directory first, as ALL builds them.
TEST(DemoExports, BuildWithoutAWarning) {
  MemFileSystem file_system;
  for (const auto& entry : std::filesystem::directory_iterator(MORVEX_DEMO_DIR)) {
    file_system.SetContents(entry.path().filename().string(), ReadFile(entry.path()));
  }
  file_system.SetContents("RUN.LOG", "");
  const StartupFiles startup = ReadNameFile(file_system);
  for (const KindRow& row : KindTable()) {
    std::ostringstream out, error;
    EXPECT_EQ(testing::RunKindStep(row, RunMode::kCreate, startup.names, file_system, out, error),
              0)
        << error.str();
    EXPECT_EQ(error.str(), "") << "kind " << static_cast<int>(row.kind);
  }
}

// What a field the full reading takes holds, as NoteNumberField finds it:
// digits split by blanks (a digit or a decimal point on each side of them)
// and nothing else that merely holds blanks; NaN and Infinity; a real beyond
// the range of the real it is stored in.
TEST(NoteNumberField, FindsWhatTheFieldHolds) {
  struct Case {
    const char* field;
    bool real;
    double value;
    bool single;
    std::vector<FindingKind> kinds;
  };
  const Case cases[] = {
      {"   12 34", false, 1234, false, {FindingKind::kSplitDigits}},
      {" 1 .5   ", true, 1.5, false, {FindingKind::kSplitDigits}},
      {"  -   5 ", false, -5, false, {}},   // a sign apart from its digits
      {"  1.5 E3", true, 1500, false, {}},  // an exponent apart
      {"  0.50  ", true, 0.5, true, {}},    // left-justified
      {"      NaN",
       true,
       std::numeric_limits<double>::quiet_NaN(),
       true,
       {FindingKind::kNonFinite}},
      {"     -Inf",
       true,
       -std::numeric_limits<double>::infinity(),
       false,
       {FindingKind::kNonFinite}},
      {"   3.4E38", true, 3.4e38, true, {}},
      {"   3.5E38", true, 3.5e38, true, {FindingKind::kBeyondRange}},
      {"   3.5E38", true, 3.5e38, false, {}},  // an 8-byte real holds it
      {"    1E-40", true, 1e-40, true, {FindingKind::kBeyondRange}},
      {"  0.0E-99", true, 0.0, true, {}},  // zero written so is zero
      {"   1E-320", true, 1e-320, false, {FindingKind::kBeyondRange}},
  };
  for (const Case& c : cases) {
    FindingList findings;
    NoteNumberField(c.field, c.real, c.value, c.single, 7, 1, 9, &findings);
    std::vector<FindingKind> kinds;
    for (const Finding& finding : findings) {
      kinds.push_back(finding.kind);
      EXPECT_EQ(finding.line, 7);
      EXPECT_EQ(finding.first_column, 1);
      EXPECT_EQ(finding.last_column, 9);
    }
    EXPECT_EQ(kinds, c.kinds) << '"' << c.field << '"';
  }
}

// The place of a real field's last digit, which bounds how far rounding
// moves a phase's mole fractions.
TEST(LastDecimalPower, IsThatOfTheLastDigitWritten) {
  EXPECT_EQ(LastDecimalPower("    0.3334", 0), -4);
  EXPECT_EQ(LastDecimalPower("  9.420E-04", 5), -7);
  EXPECT_EQ(LastDecimalPower("       250", 4), -4);  // implied decimals
  EXPECT_EQ(LastDecimalPower("      1.E2", 0), 2);
  EXPECT_EQ(LastDecimalPower("          ", 4), 0);
}

}  // namespace
}  // namespace morvex
