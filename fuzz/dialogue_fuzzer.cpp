// The whole dialogue on arbitrary console input: any bytes in the answers
// (NUL, control characters, bytes above 127), long lines, and input that
// ends at any question, over a working directory with a small journal export
// and a small VLE export (the other kinds' exports are missing).
//
// The program must end with status 0 (an ordinary end), 2 (input ended, or
// a kind whose export is missing) or 4 (create chosen for the VLE bank after
// an earlier pass stored data sets), with a message for every status but 0,
// and its output must start with the menu.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvex;
  using namespace morvex::fuzz;
  MemFileSystem file_system = StandardFileSystem();
  file_system.SetContents("JOURNAL.TXT", "  _# two journals\n    2\n   1 1FIRST\n   2 2SECOND\n");
  file_system.SetContents("VLE.TXT",
                          "  _# one data set\n"
                          "21  2    101.33    7    1    2    0    0    12  34\n"
                          "       0.1      0.44      86.4         0\n"
                          "       0.9      0.88      78.4         0\n");
  file_system.SetContents("VLEREF.TXT", "    1\n   1  1A REFERENCE\n");

  const ProgramRun run =
      RunProgram(file_system, std::string_view(reinterpret_cast<const char*>(data), size));
  if (run.status != 0 && run.status != 2 && run.status != 4) {
    Finding("the dialogue ended with another status", &run);
  }
  CheckEndMessage(run);
  if (!run.out.starts_with("\n\n WHICH FILE(S) DO YOU WANT TO CREATE OR UPDATE ?\n")) {
    Finding("the output does not start with the menu", &run);
  }
  return 0;
}
