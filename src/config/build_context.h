// What a builder is handed when the dialogue runs it for one kind.
#ifndef MORVEX_CONFIG_BUILD_CONTEXT_H_
#define MORVEX_CONFIG_BUILD_CONTEXT_H_

#include "common/console.h"
#include "common/failure.h"
#include "config/file_set.h"

namespace morvex {

// Create or update, chosen once per pass.
enum class RunMode { kCreate, kUpdate };

// What one run of the program carries from kind to kind beyond the files: the
// exit status for its ordinary end, raised when a build stopped early on an
// export line it could not read but the dialogue went on.
struct RunState {
  ExitStatus status_at_end = ExitStatus::kOk;
};

struct BuildContext {
  Console& console;
  BankFileSet& files;
  RunMode mode;
  RunState& run;
};

// A builder of one kind; it ends the program by throwing ProgramEnd, or
// InputError for an input that is not as it must be.
using Builder = void (*)(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_CONFIG_BUILD_CONTEXT_H_
