// The round trip of a kind's stored data: morvex-inspect export writes the
// kind's own export from a data bank, morvex builds it into an empty folder,
// and every file of the kind that the bank holds must come out byte for byte
// the same.
#ifndef MORVEX_TESTS_SUPPORT_ROUND_TRIP_H_
#define MORVEX_TESTS_SUPPORT_ROUND_TRIP_H_

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace morvex::testing {

// A kind as the name file places it.
struct RoundTripKind {
  int menu;                     // its menu number
  const char* name;             // as morvex-inspect names it
  int export_line;              // the name-file line of its export
  int reference_input_line;     // of its reference export (0: none)
  int reference_file_line;      // of its ReferenceFile (0: none)
  std::vector<int> bank_lines;  // of the files its export builds (the work files left out)
};
const std::array<RoundTripKind, 8>& RoundTripKinds();

// The commands to run, each with its runner (wine, for the Windows
// programs) and shell-quoted.
struct RoundTripTools {
  std::string program;
  std::string inspector;
};

struct RoundTripOutcome {
  bool present = false;               // the bank holds the kind's files
  bool exported = false;              // the export (and the reference export) ended with status 0
  std::string export_err;             // what the inspector said when it did not
  std::vector<std::string> failures;  // what the build or the comparison found
};

// Round trip of `kind` of the data bank whose MORVEX.NAM lies in `bank`, in
// a scratch folder under `scratch` (removed afterwards when all went well).
RoundTripOutcome RoundTrip(const RoundTripTools& tools, const std::filesystem::path& bank,
                           const RoundTripKind& kind, const std::filesystem::path& scratch);

// `text` quoted for the shell.
std::string ShellQuoted(const std::string& text);

// The command that runs a program under test: the one the environment
// variable `variable` names, after MORVEX_RUNNER (the wine loader for the
// Windows programs), or else `built`, the one built beside the test;
// shell-quoted.
std::string ProgramFromEnvironment(const char* variable, const char* built);

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_ROUND_TRIP_H_
