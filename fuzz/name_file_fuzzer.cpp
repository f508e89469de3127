// The name file reader on an arbitrary MORVEX.NAM.
//
// A name file of fewer than 47 lines, or one whose path on a line holds a
// NUL byte, ends the program with an input error report; otherwise name n is the first 255
// characters of line n without their trailing blanks (a line ends at a line feed, with an optional
// carriage return before it), and the RunFile named on line 1 is held open:
// created empty when it is missing, left as it was when it exists.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/mem_file_system.h"
#include "config/name_file.h"
#include "fuzz_support.h"

namespace morvex::fuzz {
namespace {

// The names the lines give, as many lines as there are (at most 47).
// *refused: a path holds a NUL byte, so the file is refused.
std::vector<std::string> ExpectedNames(std::string_view text, bool* refused) {
  std::vector<std::string> names;
  while (!text.empty() && names.size() < kNameFileLines) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = line.substr(0, kNameLength);
    if (line.find('\0') != std::string_view::npos) *refused = true;
    while (line.ends_with(' ')) line.remove_suffix(1);
    names.emplace_back(line);
  }
  return names;
}

}  // namespace
}  // namespace morvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvex;
  using namespace morvex::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool refused = false;
  const std::vector<std::string> expected = ExpectedNames(text, &refused);

  MemFileSystem file_system;
  file_system.SetContents(kNameFileName, std::string(text));
  const std::string kept_run_file = "RUN.LOG";
  file_system.SetContents(kept_run_file, "an earlier run's log");
  try {
    const StartupFiles startup = ReadNameFile(file_system);
    if (expected.size() < kNameFileLines) Finding("a short name file was accepted");
    if (refused) Finding("a path holding a NUL byte was accepted");
    for (int line = 1; line <= kNameFileLines; ++line) {
      if (startup.names.name(line) != expected[static_cast<size_t>(line - 1)]) {
        Finding("name " + std::to_string(line) + " is \"" + startup.names.name(line) + "\"");
      }
    }
    const std::string& run_path = startup.names.name(1);
    if (!startup.run_file || !file_system.Exists(run_path)) Finding("the RunFile is not open");
    const std::string run_contents = file_system.Contents(run_path);
    if (run_path == kept_run_file ? run_contents != "an earlier run's log"
                                  : run_path != kNameFileName && !run_contents.empty()) {
      Finding("the RunFile was changed");
    }
  } catch (const InputError& end) {
    if ((expected.size() >= kNameFileLines && !refused) ||
        !end.report().starts_with(" INPUT ERROR: NameFile MORVEX.NAM LINE ")) {
      Finding("the name file was refused with \"" + std::string(end.report()) + "\"");
    }
  }
  return 0;
}
