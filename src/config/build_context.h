// What a builder is handed when the dialogue runs it for one kind.
#ifndef MORVEX_CONFIG_BUILD_CONTEXT_H_
#define MORVEX_CONFIG_BUILD_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/console.h"
#include "common/failure.h"
#include "common/thread_pool.h"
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

// What a bank's build starts before the bank's reference file is built and
// takes up afterwards: the reading of its export, which writes no file and
// shows nothing, and whose failures are reported where the build would meet
// them.
struct StartedBuild {
  virtual ~StartedBuild() = default;
};

// How the builds of a run go about their work; none of it changes a byte
// they write or show. The run sets `threads` once, from BuildThreads(); the
// rest are for tests, which set them to make an order or a bound show.
struct BuildOptions {
  // The threads of the run's pool (0: BuildThreads()).
  int threads = 0;
  // Every commit of a packed bank syncs at the commit itself, on the
  // build's own thread, in place of the commit writer, and the
  // PackedDataFile is written there too, so that the writes and syncs of a
  // build come in the same order at every run.
  bool sync_commits_on_the_build_thread = false;
  // How far (in PackedDataFile elements) a build may store past the data of
  // the round the commit writer is syncing before it waits for that round
  // (0: the build's own bound, 16 MiB of records).
  int64_t most_elements_ahead_of_the_disk = 0;
  // The bytes of component blocks the directory's build keeps from its
  // first reading of the export (0: its own bound); beyond them it reads
  // the export a second time.
  size_t most_kept_component_bytes = 0;
};

struct BuildContext {
  Console& console;
  BankFileSet& files;
  RunMode mode;
  RunState& run;
  // The run's worker threads and how the builds use them.
  ThreadPool& pool;
  const BuildOptions& options;
  // The bank's build as started before its reference file (null: none).
  std::unique_ptr<StartedBuild> started;
  // The run's name file and file system, where a build looks at a file
  // beyond its kind's own (a mixture bank's build at the component
  // directory, which it only reads, for its warnings); null: none at hand.
  const NameFile* names = nullptr;
  FileSystem* file_system = nullptr;
};

// Takes the build started before the reference file out of `context`, as
// the builder that started it made it; null when none was (a start of any
// other kind is let go here).
template <typename Build>
std::unique_ptr<Build> TakeStarted(BuildContext& context) {
  std::unique_ptr<StartedBuild> started = std::move(context.started);
  if (auto* build = dynamic_cast<Build*>(started.get())) {
    started.release();
    return std::unique_ptr<Build>(build);
  }
  return nullptr;
}

// A builder of one kind; it ends the program by throwing ProgramEnd, or
// InputError for an input that is not as it must be.
using Builder = void (*)(BuildContext& context);

}  // namespace morvex

#endif  // MORVEX_CONFIG_BUILD_CONTEXT_H_
