// morvex-inspect: reads, shows and checks the files of the data bank that
// morvex builds, through the same record layouts that morvex writes with.
#include <iostream>

#include "inspect/cli.h"

int main(int argc, char** argv) {
  return morvex::inspect::RunInspect(argc, argv, std::cout, std::cerr);
}
