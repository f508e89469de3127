// The program's top level: start-up, then passes of the menu dialogue until
// the operator declines another, each pass building the chosen kinds in menu
// order.
#ifndef MORVEX_DIALOGUE_MAIN_LOOP_H_
#define MORVEX_DIALOGUE_MAIN_LOOP_H_

#include <istream>
#include <ostream>
#include <span>

#include "common/file.h"
#include "config/host_support.h"
#include "dialogue/kind_table.h"

namespace morvex {

// Runs the whole program on the given console and file system and returns
// its exit status. Reports whose wording is the program's own go to `error`
// after `out` has been flushed.
// `kinds` is the menu with its builders, KindTable() for the real program.
int RunMorvex(std::istream& in, std::ostream& out, std::ostream& error, FileSystem& file_system,
              HostSupport& host, std::span<const KindRow, kKindCount> kinds = KindTable());

}  // namespace morvex

#endif  // MORVEX_DIALOGUE_MAIN_LOOP_H_
