#include "inspect/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/build_info.h"
#include "common/failure.h"
#include "common/file.h"
#include "inspect/command_table.h"
#include "inspect/export_command.h"
#include "inspect/inspector.h"

namespace morvex::inspect {
namespace {

// Used both for arguments the parser refuses and for exceptions out of a command, so a script sees
// one status for either.
constexpr int kBadArguments = 2;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The edits (a letter added, dropped, changed, or two swapped) that make
// one word of the other, letter case aside.
size_t EditDistance(const std::string& first, const std::string& second) {
  const std::string a = Lower(first);
  const std::string b = Lower(second);
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The command the arguments name, where it is none of `app`'s: the first
// argument that is neither an option nor the file after --names or --profile.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--names" || arg == "--profile") {  // the options of the whole that take a value
      ++i;
      continue;
    }
    if (arg.starts_with("-")) continue;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == arg) return std::nullopt;
    }
    return arg;
  }
  return std::nullopt;
}

// "no command is called lsit (the nearest is list); the commands are ...".
std::string UnknownCommandText(const CLI::App& app, const std::string& name) {
  std::string nearest;
  std::string commands;
  size_t best = std::string::npos;
  for (const CLI::App* command : app.get_subcommands({})) {
    const std::string& candidate = command->get_name();
    const size_t distance = EditDistance(name, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
    commands += (commands.empty() ? "" : ", ") + candidate;
  }
  return "no command is called " + name + " (the nearest is " + nearest + "); the commands are " +
         commands;
}

// The command line as the operator gave it, for reports that name the
// command which failed.
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i == 1 ? "" : " ") + std::string(argv[i]);
  return line;
}

int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
               FileSystem& file_system);

}  // namespace

int RunInspect(int argc, char** argv, std::ostream& out, std::ostream& err) {
  return RunInspect(argc, argv, out, err, RealFileSystem());
}

int RunInspect(int argc, char** argv, std::ostream& out, std::ostream& err,
               FileSystem& file_system) {
  // What the commands report themselves ends them inside; anything else is
  // a fault of the inspector, reported here with the command it ended.
  try {
    return RunCommand(argc, argv, out, err, file_system);
  } catch (const std::bad_alloc&) {
    err << "morvex-inspect: " << CommandLine(argc, argv) << ": out of memory\n";
  } catch (const std::exception& fault) {
    err << "morvex-inspect: " << CommandLine(argc, argv) << ": cannot go on: " << fault.what()
        << '\n';
  } catch (...) {
    err << "morvex-inspect: " << CommandLine(argc, argv) << ": cannot go on\n";
  }
  return kBadArguments;
}

namespace {

int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
               FileSystem& file_system) {
  CLI::App app{
      "morvex-inspect: reads, shows and checks the files of the data bank that morvex built.\n"
      "The files are found through the name file, as morvex finds them; no file of the bank\n"
      "is written (export --output and plot write only the file they are given).\n"
      "Exit status: 0 all well, 1 check found a violation, check-export an error or diff a\n"
      "difference, 2 bad arguments or unreadable files."};
  app.require_subcommand(1);
  // Every command takes the options of the program as a whole (--names)
  // after its name as well: what a command does not know falls through.
  app.fallthrough();
  app.set_version_flag("--version", VersionLine("morvex-inspect"),
                       "the version and the commit built from");
  CommonOptions common;
  app.add_option("--names", common.names,
                 "the name file (default: MORVEX.NAM here), before or after the command");
  app.add_option("--profile", common.profile,
                 "the profile of quantities and units (default: morvex-profile.json beside the\n"
                 "name file, else the built-in one), before or after the command");

  struct Added {
    const CLI::App* command;
    CommandRun run;
  };
  std::vector<Added> added;
  for (const CommandRow* row : Commands()) {
    CLI::App* command = app.add_subcommand(row->name, row->help);
    added.push_back({command, row->add(*command, common)});
  }
  // Set last: a subcommand takes its parent's footer when it is made.
  app.footer(kValuesNotKept);

  if (const std::optional<std::string> unknown = UnknownCommand(app, argc, argv)) {
    err << "morvex-inspect: " << UnknownCommandText(app, *unknown) << '\n';
    return kBadArguments;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error, out, err) == 0 ? 0 : kBadArguments;
  }

  const Invocation invocation{file_system, out, err, common};
  try {
    for (const Added& command : added) {
      if (command.command->parsed()) return command.run(invocation);
    }
  } catch (const UsageError& error) {
    err << "morvex-inspect: " << error.what() << '\n';
  } catch (const InputError& error) {
    err << "morvex-inspect:" << error.report() << '\n';
  } catch (const ProgramEnd& end) {
    err << "morvex-inspect:" << end.report() << '\n';
  }
  return kBadArguments;
}

}  // namespace

void AddJsonFlag(CLI::App& command, CommonOptions& common) {
  command.add_flag("--json", common.json, "JSON for programs");
}

std::span<const CommandRow* const> Commands() {
  static constexpr const CommandRow* kTable[] = {
      &kSummaryCommand, &kShowCommand,   &kListCommand,        &kExportCommand, &kDumpCommand,
      &kCheckCommand,   &kDiffCommand,   &kCheckExportCommand, &kPlotCommand,   &kResumeCommand,
      &kProfileCommand, &kAssessCommand, &kFindCommand,
  };
  return kTable;
}

}  // namespace morvex::inspect
