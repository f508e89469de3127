// One kind's step of a pass, run by a unit test as the program runs it: the
// kind's files selected and opened, its builders run, and an end of the
// program turned into the exit status and the report the program would give.
#ifndef MORVEX_TESTS_SUPPORT_KIND_STEP_H_
#define MORVEX_TESTS_SUPPORT_KIND_STEP_H_

#include <ostream>
#include <sstream>

#include "common/console.h"
#include "common/failure.h"
#include "dialogue/main_loop.h"

namespace morvex::testing {

// Runs `row` in `mode` with no console input; the console lines go to `out`,
// the reports to `error`. Returns the exit status the program would end
// with: that of the end of the program a builder made, or the status kept
// for the ordinary end.
inline int RunKindStep(const KindRow& row, RunMode mode, const NameFile& names,
                       FileSystem& file_system, std::ostream& out, std::ostream& error) {
  std::istringstream in;
  Console console(in, out, error);
  RunState run;
  try {
    BuildKind(row, mode, names, file_system, console, run);
  } catch (const ProgramEnd& end) {
    if (!end.report().empty()) console.Report(end.report());
    return static_cast<int>(end.status());
  }
  return static_cast<int>(run.status_at_end);
}

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_KIND_STEP_H_
