/*
 * Checks a kind's stored data by exporting it from a bank, building that export in a scratch
 * folder and comparing the resulting files with the bank's. RoundTrip drives the steps in order,
 * and each needs the one before: a failed export or build returns early, with its output kept in
 * the outcome. Name-file line numbers tie everything together, picking the bank's paths, the
 * export's place and the rebuilt files' names. Both programs run through the shell, so paths are
 * quoted on the way in.
 */
#include "support/round_trip.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace morvex::testing {
namespace {

constexpr int kNameFileLines = 47;

// A file that cannot be opened reads as an empty string, with no error raised.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The paths of the name file in `bank`, [1] to [47], relative ones taken
// from the bank's folder.
std::vector<fs::path> NamePaths(const fs::path& bank) {
  // One slot more than there are lines, so that a name-file line number is the index. Lines that a
  // short name file lacks stay empty paths, which fs::exists finds absent.
  std::vector<fs::path> paths(kNameFileLines + 1);
  std::ifstream names(bank / "MORVEX.NAM", std::ios::binary);
  std::string line;
  for (int i = 1; i <= kNameFileLines && std::getline(names, line); ++i) {
    // The carriage return goes first, as the trimming of blanks would stop at it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.erase(line.find_last_not_of(' ') + 1);
    const fs::path path(line);
    paths[static_cast<size_t>(i)] = path.is_absolute() ? path : bank / path;
  }
  return paths;
}

// Runs `command` in `folder`; its standard error lands in *err.
int RunIn(const fs::path& folder, const std::string& command, const std::string& input,
          std::string* err) {
  const fs::path in = folder / ".round-trip.in";
  const fs::path out = folder / ".round-trip.out";
  const fs::path error = folder / ".round-trip.err";
  // The temporary stream closes at the end of this statement, so the input is written out before
  // the shell opens it.
  std::ofstream(in, std::ios::binary) << input;
  // `command` goes in unquoted, so the caller must have quoted its parts; if cd fails, the command
  // is not run and the status is not 0.
  const std::string line = "cd " + ShellQuoted(folder.string()) + " && " + command + " < " +
                           ShellQuoted(in.string()) + " > " + ShellQuoted(out.string()) + " 2> " +
                           ShellQuoted(error.string());
  const int raw = std::system(line.c_str());
  *err = ReadAll(out) + ReadAll(error);
  fs::remove(in);
  fs::remove(out);
  fs::remove(error);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Rebuilt(int line) { return "F" + std::to_string(line); }

}  // namespace

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single-quoted string cannot hold a single quote, so it is closed, an escaped quote added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

const std::array<RoundTripKind, 8>& RoundTripKinds() {
  static const std::array<RoundTripKind, 8> kKinds = {{
      {1, "COMPONENT", 2, 0, 0, {3, 4, 5, 6}},
      {2, "JOURNAL", 7, 0, 0, {8}},
      {3, "VLE", 9, 10, 11, {12, 13, 14}},
      {4, "LLE", 15, 16, 17, {18, 19, 20}},
      {5, "HE", 21, 22, 23, {24, 25, 26}},
      {6, "ACT", 27, 28, 32, {33, 34, 35}},
      {7, "GLE", 36, 37, 38, {39, 40, 41}},
      {8, "CPE", 42, 43, 44, {45, 46, 47}},
  }};
  return kKinds;
}

RoundTripOutcome RoundTrip(const RoundTripTools& tools, const fs::path& bank,
                           const RoundTripKind& kind, const fs::path& scratch) {
  RoundTripOutcome outcome;
  const std::vector<fs::path> paths = NamePaths(bank);
  std::error_code code;
  for (int line : kind.bank_lines) {
    if (fs::exists(paths[static_cast<size_t>(line)], code)) outcome.present = true;
  }
  if (!outcome.present) return outcome;

  // The rebuild's folder: a name file naming F1 to F47 there, nothing else.
  const fs::path folder = scratch / (std::string("rebuild-") + kind.name);
  // Files left by an earlier run that failed would otherwise be compared as if this build had made
  // them.
  fs::remove_all(folder, code);
  fs::create_directories(folder);
  {
    std::ofstream names(folder / "MORVEX.NAM", std::ios::binary);
    for (int line = 1; line <= kNameFileLines; ++line) names << Rebuilt(line) << '\n';
  }
  std::string err;
  const std::string exported = (folder / Rebuilt(kind.export_line)).string();
  if (RunIn(bank, tools.inspector + " export " + kind.name + " --output " + ShellQuoted(exported),
            "", &err) != 0) {
    outcome.export_err = err;
    return outcome;
  }
  const bool has_reference = kind.reference_file_line != 0 &&
                             fs::exists(paths[static_cast<size_t>(kind.reference_file_line)], code);
  if (kind.reference_input_line != 0) {
    const std::string reference = (folder / Rebuilt(kind.reference_input_line)).string();
    if (has_reference) {
      if (RunIn(bank,
                tools.inspector + " export REFERENCE " + kind.name + " --output " +
                    ShellQuoted(reference),
                "", &err) != 0) {
        outcome.export_err = err;
        return outcome;
      }
    } else {
      std::ofstream(reference, std::ios::binary) << "    0\n";  // a bank without its reference file
    }
  }
  outcome.exported = true;

  const std::string answers = std::to_string(kind.menu) + "\n1\nN\n";
  if (const int status = RunIn(folder, tools.program, answers, &err); status != 0) {
    outcome.failures.push_back("the build of the export ended with status " +
                               std::to_string(status) + ":\n" + err);
    return outcome;
  }
  std::vector<int> compared = kind.bank_lines;
  if (has_reference) compared.push_back(kind.reference_file_line);
  for (int line : compared) {
    const fs::path& original = paths[static_cast<size_t>(line)];
    if (!fs::exists(original, code)) continue;
    const std::string want = ReadAll(original);
    const std::string got = ReadAll(folder / Rebuilt(line));
    if (got == want) continue;
    // Counted from 0; when one file is the start of the other, this ends at the shorter length, so
    // 100 bytes against 120 give 100.
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    outcome.failures.push_back(
        original.filename().string() + " (name-file line " + std::to_string(line) +
        "): the rebuild has " + std::to_string(got.size()) + " bytes, the bank " +
        std::to_string(want.size()) + "; they first differ at byte " + std::to_string(at));
  }
  // After a failure the folder stays, so the differing files can be looked at.
  if (outcome.failures.empty()) fs::remove_all(folder, code);
  return outcome;
}

std::string ProgramFromEnvironment(const char* variable, const char* built) {
  const char* value = std::getenv(variable);
  const char* runner = std::getenv("MORVEX_RUNNER");
  // The runner is left unquoted, so it may carry arguments; it does not apply to `built`.
  const std::string prefix = runner != nullptr && *runner != '\0' ? std::string(runner) + " " : "";
  if (value != nullptr && *value != '\0') return prefix + ShellQuoted(value);
  return ShellQuoted(built);
}

}  // namespace morvex::testing
