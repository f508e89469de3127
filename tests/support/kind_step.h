// Builders run by unit tests as the program runs them: one kind's whole step
// of a pass (its files selected and opened, its builders run), or a single
// builder on files a test opened itself; an end of the program is turned
// into the exit status or the report the program would give.
#ifndef MORVEX_TESTS_SUPPORT_KIND_STEP_H_
#define MORVEX_TESTS_SUPPORT_KIND_STEP_H_

#include <ostream>
#include <sstream>
#include <string>

#include "common/console.h"
#include "common/failure.h"
#include "config/build_context.h"
#include "config/file_set.h"
#include "dialogue/main_loop.h"

namespace morvex::testing {

// Runs `row` in `mode` with no console input, on a pool of its own made as
// `options` say; the console lines go to `out`, the reports to `error`.
// Returns the exit status the program would end with: that of the end of
// the program a builder made, or the status kept for the ordinary end.
inline int RunKindStep(const KindRow& row, RunMode mode, const NameFile& names,
                       FileSystem& file_system, std::ostream& out, std::ostream& error,
                       const BuildOptions& options = {}) {
  std::istringstream in;
  Console console(in, out, error);
  RunState run;
  ThreadPool pool(options.threads);
  try {
    BuildKind(row, mode, names, file_system, console, run, pool, options);
  } catch (const ProgramEnd& end) {
    if (!end.report().empty()) console.Report(end.report());
    return static_cast<int>(end.status());
  }
  return static_cast<int>(run.status_at_end);
}

// How a builder run by RunBuilder ended.
struct BuilderEnd {
  bool ended_program = false;  // it ended the program (else it returned)
  ExitStatus status = ExitStatus::kOk;
  std::string report;  // the report of that end
};

// Runs `build` in update mode on `files` with no console input, the console
// lines going to `out`.
inline BuilderEnd RunBuilder(void (*build)(BuildContext&), BankFileSet& files, std::ostream& out) {
  std::istringstream in;
  std::ostringstream error;
  Console console(in, out, error);
  RunState run;
  const BuildOptions options;
  ThreadPool pool(options.threads);
  BuildContext context{console, files, RunMode::kUpdate, run, pool, options, nullptr};
  try {
    build(context);
  } catch (const InputError& error) {
    return {true, ExitStatus::kInputError, std::string(error.report())};
  } catch (const ProgramEnd& end) {
    return {true, end.status(), std::string(end.report())};
  }
  return {};
}

}  // namespace morvex::testing

#endif  // MORVEX_TESTS_SUPPORT_KIND_STEP_H_
