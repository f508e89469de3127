// morvex: builds the files of the physical-property data bank from their text
// exports, as the operator chooses them in a console dialogue.
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/memory_reuse.h"
#include "config/host_support.h"
#include "dialogue/command_line.h"
#include "dialogue/main_loop.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const std::optional<int> status =
          morvex::AnswerCommandLine(arguments, std::cout, std::cerr)) {
    return *status;
  }
#ifdef SIGXFSZ
  // A write beyond the file size limit then fails like one on a full disk and
  // is reported (status 5), instead of ending the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  morvex::KeepFreedMemoryForReuse();
  morvex::LocalHostSupport host;
  return morvex::RunMorvex(std::cin, std::cout, std::cerr, morvex::RealFileSystem(), host);
}
