// morvex: builds the files of the physical-property data bank from their text
// exports, as the operator chooses them in a console dialogue.
#include <iostream>

#include "common/file.h"
#include "config/host_support.h"
#include "dialogue/main_loop.h"

int main() {
  morvex::LocalHostSupport host;
  return morvex::RunMorvex(std::cin, std::cout, std::cerr, morvex::RealFileSystem(), host);
}
