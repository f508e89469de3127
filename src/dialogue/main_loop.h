// The program's top level: start-up, then passes of the menu dialogue until
// the operator declines another, each pass building the chosen kinds in menu
// order.
#ifndef MORVEX_DIALOGUE_MAIN_LOOP_H_
#define MORVEX_DIALOGUE_MAIN_LOOP_H_

#include <istream>
#include <ostream>
#include <span>

#include "common/file.h"
#include "config/build_context.h"
#include "config/host_support.h"
#include "config/name_file.h"
#include "dialogue/kind_table.h"

namespace morvex {

// One kind's step of a pass: selects the kind's file set and opens its
// files, runs the row's builders and closes what they left open. A builder
// that ends the program throws ProgramEnd, which this passes on; an input
// error (InputError) ends the program here, as a ProgramEnd of status 2.
// The builds work on `pool`, the run's one, as `options` tell.
void BuildKind(const KindRow& row, RunMode mode, const NameFile& names, FileSystem& file_system,
               Console& console, RunState& run, ThreadPool& pool, const BuildOptions& options);

// Runs the whole program on the given console and file system and returns
// its exit status. Reports whose wording is the program's own go to `error`
// after `out` has been flushed.
// `kinds` is the menu with its builders, KindTable() for the real program.
int RunMorvex(std::istream& in, std::ostream& out, std::ostream& error, FileSystem& file_system,
              HostSupport& host, std::span<const KindRow, kKindCount> kinds = KindTable());

}  // namespace morvex

#endif  // MORVEX_DIALOGUE_MAIN_LOOP_H_
