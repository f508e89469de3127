// The commands of morvex-inspect as one table. A row names a command, gives
// its help, adds its arguments and options to the command line and hands
// back the run that reads what they parsed; RunInspect sets up what every
// command takes, adds the rows in table order (the order --help lists them
// in) and runs the one parsed. Each row lives with its command, in
// <command>_command.cpp.
#ifndef MORVEX_INSPECT_COMMAND_TABLE_H_
#define MORVEX_INSPECT_COMMAND_TABLE_H_

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "common/file.h"
#include "inspect/inspect_files.h"
#include "inspect/inspector.h"
#include "inspect/profile.h"

namespace CLI {
class App;
}

namespace morvex::inspect {

// The options of the program as a whole, which every command takes.
struct CommonOptions {
  std::string names = "MORVEX.NAM";  // --names, before or after the command
  bool json = false;                 // --json, of the commands that have it
  // --profile FILE: the profile of quantities and units (none: the one
  // beside the name file, else the built-in default).
  std::optional<std::string> profile;
};

// What a command runs on: the file system every file is read and written
// through, the console, and the options of the program as a whole.
struct Invocation {
  FileSystem& file_system;
  std::ostream& out;
  std::ostream& err;
  const CommonOptions& common;

  Output output() const { return {out, common.json}; }
  // The bank of the name file `name_file` (the one --names gives where none
  // is named), its notes written to standard error.
  BankFiles Bank(const std::string& name_file) const {
    return BankFiles(file_system, name_file, &err);
  }
  BankFiles Bank() const { return Bank(common.names); }
  // The profile in force (see ChooseProfile); a profile that cannot be read
  // throws ProfileError.
  Profile ChosenProfile() const { return ChooseProfile(file_system, common.profile, common.names); }
};

// The run of a parsed command: its exit status. What the command reports
// itself it throws (UsageError, InputError, ProgramEnd), for RunInspect to
// write with status 2.
using CommandRun = std::function<int(const Invocation&)>;

struct CommandRow {
  const char* name;
  const char* help;
  // Adds the command's arguments and options to `command`, the subcommand
  // made with the row's name and help (the options every command shares
  // bound to `common`), and returns its run.
  CommandRun (*add)(CLI::App& command, CommonOptions& common);
};

// The table: summary, show, list, export, dump, check, diff, check-export,
// plot, resume, profile, assess.
std::span<const CommandRow* const> Commands();

// Adds the --json flag ("JSON for programs") to `command`.
void AddJsonFlag(CLI::App& command, CommonOptions& common);

extern const CommandRow kSummaryCommand;
extern const CommandRow kShowCommand;
extern const CommandRow kListCommand;
extern const CommandRow kExportCommand;
extern const CommandRow kDumpCommand;
extern const CommandRow kCheckCommand;
extern const CommandRow kDiffCommand;
extern const CommandRow kCheckExportCommand;
extern const CommandRow kPlotCommand;
extern const CommandRow kResumeCommand;
extern const CommandRow kProfileCommand;
extern const CommandRow kAssessCommand;
extern const CommandRow kFindCommand;

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_COMMAND_TABLE_H_
