// assess on the demo bank, built in memory from the demo's exports: no
// false failure on the demo, and each planted fault fails the test it
// should, in the data set or component it is planted in.
#include "inspect/plausibility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/mem_file_system.h"
#include "config/host_support.h"
#include "dialogue/main_loop.h"
#include "inspect/component_checks.h"
#include "inspect/inspect_test_support.h"
#include "inspect/report.h"

namespace morvex::inspect {
namespace {

namespace fs = std::filesystem;

// The demo's exports in memory, `edit` applied to them, built whole.
void BuildDemo(MemFileSystem& files,
               const std::function<void(const std::string&, std::string&)>& edit = nullptr) {
  for (const auto& entry : fs::directory_iterator(MORVEX_DEMO_DIR)) {
    std::string bytes = support::Contents(entry.path());
    const std::string name = entry.path().filename().string();
    // The edit works on the copy in memory, before the build reads it, so the demo on disk stays
    // unchanged and each test starts from the same files.
    if (edit) edit(name, bytes);
    files.SetContents(name, bytes);
  }
  // The answers to the program's dialogue, given in advance so that the build runs without a
  // keyboard.
  std::istringstream in("ALL\n1\nN\n");
  std::ostringstream out, err;
  LocalHostSupport host;
  // A failed ASSERT leaves this function but not the calling test, which goes on with an
  // incomplete bank; the message shows what the build wrote to err.
  ASSERT_EQ(RunMorvex(in, out, err, files, host), 0) << err.str();
}

// Changes the first occurrence, so `from` must be long enough to hit the intended record. A text
// that is not found fails the test, as the fault would otherwise not be planted at all.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The verdict of `test` for data set `number` of `kind` in JSON lines.
std::string VerdictOf(const std::string& json_lines, const std::string& kind, int64_t number,
                      const std::string& test) {
  // A result of "missing" means that no line had this kind and number or that no test had this
  // name, so a renamed test shows up as such and not as a wrong verdict.
  std::istringstream lines(json_lines);
  for (std::string line; std::getline(lines, line);) {
    const Json object = Json::parse(line);
    if (object["kind"] != kind || object["dataSet"] != number) continue;
    for (const Json& result : object["tests"]) {
      if (result["test"] == test) return result["verdict"].get<std::string>();
    }
  }
  return "missing";
}

// The baseline for the planted faults: because the unedited demo ends with status 0, a status of 1
// after an edit comes from that edit.
TEST(Assess, TheDemoFailsNoTest) {
  MemFileSystem files;
  BuildDemo(files);
  const support::InspectorRun run = support::RunInspector({"assess"}, files);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("  fail: "), std::string::npos) << run.out;
  // The benzene + toluene series lies between its components' boiling points.
  EXPECT_NE(run.out.find("VLE 3 BENZENE + TOLUENE at P = 101.325 kPa\n"), std::string::npos);
  const support::InspectorRun lines = support::RunInspector({"assess", "--json-lines"}, files);
  EXPECT_EQ(VerdictOf(lines.out, "VLE", 3, "boiling temperatures between the pure components'"),
            "pass");
  // Carbon dioxide's filed Tb is its sublimation point: a warning, no failure.
  EXPECT_EQ(VerdictOf(lines.out, "COMPONENT", 11, "Tm < Tb < Tc"), "not applicable");
  EXPECT_NE(lines.err.find("warning: COMPONENT 11 CARBON DIOXIDE: Tb lies below Tm"),
            std::string::npos);
  // --json is one array of the same objects.
  const support::InspectorRun json = support::RunInspector({"assess", "VLE", "--json"}, files);
  const Json all = Json::parse(json.out);
  // ASSERT and not EXPECT, as the lines below index the third element.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]["title"], "BENZENE + TOLUENE at P = 101.325 kPa");
  for (const Json& test : all[2]["tests"]) {
    EXPECT_TRUE(test.contains("statistic") && test.contains("criterion") &&
                test.contains("source") && test.contains("reason"));
  }
}

// One fault and the place where it must be noticed. `name` becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct PlantedFault {
  const char* name;
  const char* file;
  // Pairs of old and new text, applied in order. The pairs below have equal lengths, so the
  // columns of the file stay where they are.
  std::vector<std::pair<std::string, std::string>> edits;
  const char* kind;
  int64_t number;
  const char* test;
};

class AssessPlantedFault : public ::testing::TestWithParam<PlantedFault> {};

TEST_P(AssessPlantedFault, FailsItsTestInItsDataSet) {
  const PlantedFault& fault = GetParam();
  MemFileSystem files;
  BuildDemo(files, [&](const std::string& name, std::string& bytes) {
    // The name must match the file's spelling exactly; with a misspelt one nothing is edited, and
    // the expected status of 1 does not come.
    if (name != fault.file) return;
    for (const auto& [from, to] : fault.edits) Replace(bytes, from, to);
  });
  const support::InspectorRun run = support::RunInspector({"assess", "--json-lines"}, files);
  // The status shows that some test failed, the verdict below that it was the intended one in the
  // intended data set. Other tests may fail along with it.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(VerdictOf(run.out, fault.kind, fault.number, fault.test), "fail") << run.out;
}

// Each fault breaks one rule by a known amount. For 71-43-2 the weighted sum is 3*1 + 4*2 + 1*3 +
// 7*4 = 42, so the check digit is 2 and a 3 must fail. The molar mass 0.078114 times 1.05 gives
// 0.082020. A filed 353.25 read as °C becomes 626.40 K, far above both boiling points.
INSTANTIATE_TEST_SUITE_P(
    Demo, AssessPlantedFault,
    ::testing::Values(
        PlantedFault{"CasDigitChanged",
                     "stoff.txt",
                     {{"71-43-2", "71-43-3"}},
                     "COMPONENT",
                     4,
                     "CAS registry number check digit"},
        PlantedFault{"MolarMassFivePercentOff",
                     "stoff.txt",
                     {{"0.078114", "0.082020"}},
                     "COMPONENT",
                     4,
                     "molar mass against the formula"},
        PlantedFault{"AntoineSignFlipped",
                     "stoff.txt",
                     {{"  1211.033", " -1211.033"}},
                     "COMPONENT",
                     4,
                     "vapour pressure at the normal boiling point"},
        PlantedFault{"MoleFractionOfOneAndAHalf",
                     "vle.txt",
                     {{"    0.7800    0.9000     85.00", "    1.5000    0.9000     85.00"}},
                     "VLE",
                     3,
                     "mole fractions within 0 and 1"},
        // Kelvin filed where the profile says °C: 273.15 too high.
        PlantedFault{"KelvinFiledAsCelsius",
                     "vle.txt",
                     {{"1.0000     80.10", "1.0000    353.25"},
                      {"0.9000     85.00", "0.9000    358.15"},
                      {"0.7770     90.00", "0.7770    363.15"},
                      {"0.6320     95.00", "0.6320    368.15"},
                      {"0.4560    100.00", "0.4560    373.15"},
                      {"0.2610    105.00", "0.2610    378.15"},
                      {"0.0000    110.60", "0.0000    383.75"}},
                     "VLE",
                     3,
                     "boiling temperatures between the pure components'"},
        PlantedFault{"PureLiquidWithMixedVapour",
                     "vle.txt",
                     {{"    1.0000    1.0000     80.10", "    1.0000    0.9500     80.10"}},
                     "VLE",
                     3,
                     "pure ends: x = 0 or 1 only with y = 0 or 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hand-worked values, each digit weighted by its place from the right.
TEST(AssessComponent, CasCheckDigitAndFormulaMassByHand) {
  // 7732-18-5: 8*1 + 1*2 + 2*3 + 3*4 + 7*5 + 7*6 = 105, check digit 5.
  EXPECT_EQ(CasCheckDigit("773218"), 5);
  // 124-38-9: 8*1 + 3*2 + 4*3 + 2*4 + 1*5 = 39, check digit 9.
  EXPECT_EQ(CasCheckDigit("12438"), 9);
  // The argument is the number without hyphens and check digit; a character that is no digit gives
  // no result instead of a wrong sum.
  EXPECT_EQ(CasCheckDigit("12a38"), std::nullopt);
  std::string why;
  // C6H6: 6 * 12.011 + 6 * 1.0080 = 78.114 g/mol.
  EXPECT_NEAR(*FormulaMolarMass("C6H6", &why), 0.078114, 1e-9);
  // Ca(OH)2: 40.078 + 2 * (15.999 + 1.0080) = 74.092 g/mol.
  EXPECT_NEAR(*FormulaMolarMass("Ca(OH)2", &why), 0.074092, 1e-9);
  // An unknown symbol refuses the whole formula, since a mass without that element would look
  // valid but be too small.
  EXPECT_EQ(FormulaMolarMass("C6Xx6", &why), std::nullopt);
  // The reason must name the symbol, so that the reader can find it in the formula.
  EXPECT_NE(why.find("Xx"), std::string::npos);
  // A bracket left open is refused as well, because the group's factor is unknown.
  EXPECT_EQ(FormulaMolarMass("Ca(OH2", &why), std::nullopt);
}

}  // namespace
}  // namespace morvex::inspect
