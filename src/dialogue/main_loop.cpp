#include "dialogue/main_loop.h"

#include <array>
#include <exception>
#include <string>

#include "banks/bank_check.h"
#include "common/console.h"
#include "common/failure.h"
#include "config/build_context.h"
#include "config/file_set.h"
#include "config/name_file.h"
#include "config/pass_check.h"
#include "config/pass_locks.h"
#include "dialogue/kind_table.h"
#include "dialogue/selection_parser.h"
#include "dialogue/yes_no_prompt.h"

namespace morvex {
namespace {

// A fault of the program itself (out of memory, a broken invariant).
constexpr int kInternalFaultStatus = 1;

// The operator asked to end the program: status 0, or 2 when a build of this
// run stopped early on an export line it could not read.
struct OrdinaryEnd {};

void ShowMenu(Console& console, std::span<const KindRow, kKindCount> kinds) {
  console.Line("");
  console.Line("");
  console.Line(" WHICH FILE(S) DO YOU WANT TO CREATE OR UPDATE ?");
  for (const KindRow& row : kinds) {
    console.Line("     " + std::string(row.menu_text));
  }
}

KindSelection AskSelection(Console& console, HostSupport& host) {
  for (;;) {
    console.Line("     ENTER NO. SEPARATED BY BLANK TO SELECT; ALL FOR ALL; RETURN FOR NONE");
    Selection selection = ParseSelectionLine(
        console.ReadAnswer("\"WHICH FILE(S) DO YOU WANT TO CREATE OR UPDATE ?\""), host);
    KindSelection selected;
    selected.fill(true);
    switch (selection.code) {
      case kSelectionRetry:
        continue;
      case kSelectionAll:
        return selected;
      case kSelectionExit:
        throw OrdinaryEnd{};
      default:
        break;
    }
    if (selection.count == 0) throw OrdinaryEnd{};
    KindSelection chosen{};
    bool valid = true;
    for (int64_t i = 0; i < selection.count; ++i) {
      int64_t number = selection.list[static_cast<size_t>(i)];
      if (number < 1 || number > kKindCount) {
        valid = false;
        break;
      }
      chosen[static_cast<size_t>(number - 1)] = true;
    }
    if (!valid) continue;
    for (size_t k = 0; k < selected.size(); ++k) selected[k] = chosen[k];
    return selected;
  }
}

RunMode AskRunMode(Console& console, HostSupport& host) {
  console.Line("");
  console.Line(" DO YOU WANT TO CREATE OR UPDATE THE FILES ?");
  for (;;) {
    console.Line("     ENTER 1 TO CREATE, 2 TO UPDATE ");
    Selection selection = ParseSelectionLine(
        console.ReadAnswer("\"DO YOU WANT TO CREATE OR UPDATE THE FILES ?\""), host);
    if (selection.code == kSelectionRetry) continue;
    if (selection.code == kSelectionExit) throw OrdinaryEnd{};
    if (selection.list[0] == 1) return RunMode::kCreate;
    if (selection.list[0] == 2) return RunMode::kUpdate;
  }
}

bool AskAnotherPass(Console& console, HostSupport& host) {
  int64_t retry_counter = 0;
  YesNoAnswer answer;
  do {
    console.Line("");
    console.Line("");
    console.Prompt(" DO YOU WANT TO CREATE OR UPDATE ANOTHER FILE ? ([Y]/N) ");
    answer = AskYesNo(console, /*default_yes=*/true, &retry_counter, host);
  } while (answer == YesNoAnswer::kAskAgain);
  return answer == YesNoAnswer::kYes;
}

}  // namespace

void BuildKind(const KindRow& row, RunMode mode, const NameFile& names, FileSystem& file_system,
               Console& console, RunState& run, ThreadPool& pool, const BuildOptions& options) {
  try {
    BankFileSet files =
        SelectFileSet(row.kind, names, file_system, console,
                      {.pool = &pool, .write_behind = !options.sync_commits_on_the_build_thread});
    BuildContext context{console, files, mode, run, pool, options, nullptr, &names, &file_system};
    // A packed bank's build reads its export while the reference file is
    // built; it is let go unused when the reference file ends the run.
    if (row.start != nullptr) row.start(context);
    if (row.build_reference != nullptr) row.build_reference(context);
    if (row.build != nullptr) row.build(context);
    context.started.reset();  // a start the build did not take up stops here
    files.CloseAll();
  } catch (const InputError& error) {
    // The top of a build: here an input error ends the program.
    throw ProgramEnd(ExitStatus::kInputError, std::string(error.report()));
  }
}

int RunMorvex(std::istream& in, std::ostream& out, std::ostream& error, FileSystem& file_system,
              HostSupport& host, std::span<const KindRow, kKindCount> kinds) {
  Console console(in, out, error);
  RunState run;
  // One pool of workers for the whole run, every build's.
  const BuildOptions options{.threads = BuildThreads()};
  ThreadPool pool(options.threads);
  try {
    StartHostSupport(host);
    StartupFiles startup = ReadNameFile(file_system);
    for (const std::string& warning : startup.names.warnings()) console.Report(warning);
    do {
      ShowMenu(console, kinds);
      KindSelection selected = AskSelection(console, host);
      RunMode mode = AskRunMode(console, host);
      // Nothing of the pass is written unless all of it can be.
      CheckPass(startup.names, file_system, selected);
      // The banks the pass extends are checked as they are found (a file
      // missing is reported as missing, before a lock makes it), and again
      // once no other run can change them until the pass ends.
      CheckBanksToExtend(startup.names, file_system, selected, mode);
      PassLocks locks = LockPass(startup.names, file_system, selected);
      CheckBanksToExtend(startup.names, file_system, selected, mode);
      for (const KindRow& row : kinds) {
        if (selected[static_cast<size_t>(static_cast<int>(row.kind) - 1)]) {
          locks.Reach(row.kind);
          BuildKind(row, mode, startup.names, file_system, console, run, pool, options);
        }
      }
    } while (AskAnotherPass(console, host));
  } catch (const OrdinaryEnd&) {
  } catch (const InputError& error) {
    console.Report(error.report());
    return static_cast<int>(ExitStatus::kInputError);
  } catch (const ProgramEnd& end) {
    if (!end.report().empty()) console.Report(end.report());
    if (end.status() != ExitStatus::kOk) return static_cast<int>(end.status());
  } catch (const std::exception& fault) {
    // A fault of the program itself, not of its input: say what it was.
    console.Report(" INTERNAL ERROR: " + UpperCase(fault.what()));
    return kInternalFaultStatus;
  }
  console.Flush();
  return static_cast<int>(run.status_at_end);
}

}  // namespace morvex
