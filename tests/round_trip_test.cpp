// The round trip on the bench's generated exports at small scale: each kind
// is built from its export by morvex, written out again by morvex-inspect
// export, and built from that into an empty folder, which must give every
// file of the kind byte for byte the same. The scenario banks take the same
// round trip in scenario_test.cpp. The bench's exports are clean: their
// build warns of nothing, and morvex-inspect check-export finds nothing.
//
// The programs come from the environment as for the scenarios:
// MORVEX_BINARY, MORVEX_INSPECT_BINARY and MORVEX_RUNNER (the wine loader for
// the Windows programs); absent, the ones built beside this test.
#include "support/round_trip.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/bench_exports.h"

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RoundTripTools Tools() {
  return {ProgramFromEnvironment("MORVEX_BINARY", MORVEX_BINARY),
          ProgramFromEnvironment("MORVEX_INSPECT_BINARY", MORVEX_INSPECT_BINARY)};
}

class BenchRoundTrip : public ::testing::TestWithParam<RoundTripKind> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "morvex-round-trip-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(scratch_);
  }
  fs::path scratch_;
};

TEST_P(BenchRoundTrip, ExportBuildsTheSameFiles) {
  const RoundTripKind& kind = GetParam();
  const fs::path bank = scratch_ / "bank";
  bench::WriteBenchFolder(bank, bench::SmallSizes());
  const RoundTripTools tools = Tools();
  const std::string answers = std::to_string(kind.menu) + "\n1\nN\n";
  const fs::path reports = scratch_ / "build.stderr";
  const std::string build = "cd " + ShellQuoted(bank.string()) + " && printf " +
                            ShellQuoted(answers) + " | " + tools.program + " > /dev/null 2> " +
                            ShellQuoted(reports.string());
  ASSERT_EQ(std::system(build.c_str()), 0) << "the build of the bench export";
  EXPECT_EQ(ReadAll(reports), "") << kind.name << ": the build of a clean export warns";
  const fs::path checked = scratch_ / "check-export.stdout";
  const std::string check = "cd " + ShellQuoted(bank.string()) + " && " + tools.inspector +
                            " check-export " + kind.name + " > " + ShellQuoted(checked.string());
  EXPECT_EQ(std::system(check.c_str()), 0) << kind.name << ": check-export";
  const std::string found = ReadAll(checked);
  // The line ends as the platform's console writes them (CR LF on Windows).
  EXPECT_TRUE(found.find("; 0 errors, 0 warnings\n") != std::string::npos ||
              found.find("; 0 errors, 0 warnings\r\n") != std::string::npos)
      << found;

  const RoundTripOutcome outcome = RoundTrip(tools, bank, kind, scratch_);
  ASSERT_TRUE(outcome.present) << kind.name << ": the build left none of its files";
  ASSERT_TRUE(outcome.exported) << kind.name << ": " << outcome.export_err;
  for (const std::string& failure : outcome.failures) ADD_FAILURE() << kind.name << ": " << failure;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BenchRoundTrip, ::testing::ValuesIn(RoundTripKinds()),
                         [](const ::testing::TestParamInfo<RoundTripKind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvex::testing
