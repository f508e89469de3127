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
#include "inspect/export_command.h"
#include "inspect/inspect_files.h"
#include "inspect/inspector.h"
#include "inspect/list_command.h"
#include "inspect/number_range.h"
#include "inspect/resume.h"

namespace morvex::inspect {
namespace {

constexpr int kBadArguments = 2;

int64_t NumberOf(const std::string& text) {
  try {
    size_t used = 0;
    const int64_t value = std::stoll(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(text + " is not a number");
}

NumberRange RangeOf(const std::vector<int64_t>& numbers, BankKind kind) {
  NumberRange range;
  if (!numbers.empty()) range.from = numbers[0];
  if (numbers.size() > 1) range.to = numbers[1];
  range.what = NumberedName(kind);
  return range;
}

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
// argument that is neither an option nor the name file after --names.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--names") {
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

int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace

int RunInspect(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // What the commands report themselves ends them inside; anything else is
  // a fault of the inspector, reported here with the command it ended.
  try {
    return RunCommand(argc, argv, out, err);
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

int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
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
  std::string names = "MORVEX.NAM";
  bool json = false;
  app.add_option("--names", names,
                 "the name file (default: MORVEX.NAM here), before or after the command");

  CLI::App* summary = app.add_subcommand("summary", "every kind's files and what they hold");
  summary->add_flag("--json", json, "JSON for programs");

  std::string what;
  std::vector<std::string> show_args;
  CLI::App* show = app.add_subcommand(
      "show",
      "show VLE|LLE|HE|GLE|CPE N: data set N; show ACT N: set N with its lines;\n"
      "show COMPONENT NR; show JOURNAL K; show REFERENCE BANK K");
  show->add_option("what", what, "VLE, LLE, HE, GLE, CPE, ACT, COMPONENT, JOURNAL or REFERENCE")
      ->required();
  show->add_option("numbers", show_args, "N (REFERENCE: BANK K)")->required();
  show->add_flag("--json", json, "JSON for programs");

  std::string list_bank;
  std::vector<int64_t> list_range;
  std::vector<std::string> list_components;
  CLI::App* list = app.add_subcommand(
      "list",
      "list BANK [FROM [TO]]: one line per data set (ACT: per set) with its header values and\n"
      "its components named from STOFF.DAT, then the total; --component NR|TEXT keeps the\n"
      "data sets holding that component (by number or by a text of it, any case; given\n"
      "several times: all of them)");
  list->add_option("bank", list_bank, "VLE, LLE, HE, ACT, GLE or CPE")->required();
  list->add_option("range", list_range, "FROM [TO], data set numbers")->expected(0, 2);
  list->add_option("--component", list_components, "a component number or text")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  list->add_flag("--json", json, "JSON for programs");

  std::string export_what;
  std::vector<std::string> export_args;
  std::string export_format = "export";
  std::string export_output;
  CLI::App* export_command = app.add_subcommand(
      "export",
      "export KIND [FROM [TO]]: the stored data of COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE\n"
      "or CPE (data sets, components, entries or ACT sets FROM to TO) written out again;\n"
      "export REFERENCE BANK: a bank's reference export. --format export (the default) is\n"
      "the kind's own export, which builds in an empty folder files byte-identical to the\n"
      "bank's; csv is one row per point (per component, entry or ACT line) after a heading;\n"
      "json one object per data set. A value that cannot be written so that the build reads\n"
      "it back the same ends the export with status 2 (with --output no file is left), and\n"
      "a violation check finds in the records it reads ends it so before anything is written");
  export_command->add_option("kind", export_what, "the kind, or REFERENCE")->required();
  export_command->add_option("numbers", export_args, "FROM [TO] (REFERENCE: BANK)")->expected(0, 2);
  export_command->add_option("--format", export_format, "export, csv or json");
  bool export_force = false;
  export_command->add_option("--output", export_output,
                             "the file to write, whole or not at all; - or none: standard output");
  export_command->add_flag("--force", export_force,
                           "replace the kind's own export that the name file names (only with "
                           "--format export)");
  export_command->footer(kValuesNotKept);

  std::string dump_path;
  std::string dump_role;
  std::string dump_bank;
  CLI::App* dump = app.add_subcommand("dump", "every record of one file, decoded");
  dump->add_option("file", dump_path, "the file")->required();
  dump->add_option("--as", dump_role, "its role")->required()->check(CLI::IsMember(DumpRoles()));
  dump->add_option("--bank", dump_bank,
                   "its bank, for the PointerFile, PackedDataFile and "
                   "DataSetIndexFile");
  dump->add_flag("--json", json, "JSON for programs");

  std::vector<std::string> check_kinds;
  CLI::App* check = app.add_subcommand(
      "check", "checks every invariant a reader relies on (all kinds, or those named)");
  check->add_option("kinds", check_kinds, "COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE, CPE");
  check->add_flag("--json", json, "JSON for programs");

  std::string diff_with;
  std::vector<std::string> diff_kinds;
  bool diff_all = false;
  CLI::App* diff = app.add_subcommand(
      "diff",
      "diff [--names A] --with B [KIND...]: compares two data banks kind by kind and data set\n"
      "by data set; exit 0 the same, 1 different");
  diff->add_option("--names", names, "bank A's name file (default: MORVEX.NAM here)");
  diff->add_option("--with", diff_with, "bank B's name file")->required();
  diff->add_option("kinds", diff_kinds, "COMPONENT, JOURNAL, VLE, LLE, HE, ACT, GLE, CPE");
  diff->add_flag("--all", diff_all, "every difference, not only the first few of each kind");
  double diff_tolerance = 0;
  diff->add_option("--tolerance", diff_tolerance,
                   "REL: reals within this relative difference of each other count as the same")
      ->check(CLI::NonNegativeNumber);
  diff->add_flag("--json", json, "JSON for programs");

  std::vector<std::string> check_export_args;
  CLI::App* check_export = app.add_subcommand(
      "check-export",
      "check-export KIND [FILE], check-export REFERENCE BANK [FILE]: reads an export as its\n"
      "build would (the name file's export where FILE is not named, standard input for -),\n"
      "writes nothing and reports every error and likely slip; exit 0 clean (warnings\n"
      "allowed), 1 errors");
  check_export
      ->add_option("what", check_export_args,
                   "KIND [FILE] or REFERENCE BANK [FILE]; FILE - reads standard input")
      ->required();
  check_export->add_flag("--json", json, "JSON for programs");
  bool check_export_quiet = false;
  check_export->add_flag("--quiet", check_export_quiet,
                         "the count of each kind of warning in place of the warnings");

  std::string plot_bank;
  int64_t plot_number = 0;
  std::string plot_output;
  CLI::App* plot = app.add_subcommand(
      "plot",
      "plot BANK N --output FILE.svg: data set N's point values against its composition\n"
      "values as an SVG picture, one series per composition column");
  plot->add_option("bank", plot_bank, "VLE, LLE, HE, GLE or CPE")->required();
  plot->add_option("number", plot_number, "the data set")->required();
  plot->add_option("--output", plot_output, "the SVG file to write; -: standard output")
      ->required();

  std::string resume_kind;
  std::string resume_output;
  CLI::App* resume = app.add_subcommand(
      "resume",
      "resume KIND [--output FILE]: after an interrupted update of VLE, LLE, HE, GLE or CPE,\n"
      "how many of the export's first data sets the bank holds byte for byte as its last ones,\n"
      "which they are, and the line of the export from which the next update stores nothing\n"
      "twice; --output writes the export's comment lines and its lines from that one on");
  resume->add_option("kind", resume_kind, "VLE, LLE, HE, GLE or CPE")->required();
  resume->add_option("--output", resume_output, "the file for the rest of the export");
  resume->add_flag("--json", json, "JSON for programs");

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

  const Output output{out, json};
  try {
    if (dump->parsed()) {
      std::optional<BankKind> bank;
      if (!dump_bank.empty()) bank = ParseKind(dump_bank);
      return Dump(dump_path, dump_role, bank, output);
    }
    if (check_export->parsed()) {
      return CheckExport(names, check_export_args, output, check_export_quiet);
    }
    BankFiles files(names);
    files.set_notes(&err);
    if (plot->parsed()) return Plot(files, ParseKind(plot_bank), plot_number, plot_output, out);
    if (diff->parsed()) {
      BankFiles with(diff_with);
      with.set_notes(&err);
      std::vector<BankKind> kinds;
      for (const std::string& kind : diff_kinds) kinds.push_back(ParseKind(kind));
      return Diff(files, with, kinds, diff_all, diff_tolerance, output);
    }
    if (summary->parsed()) return Summary(files, output);
    if (resume->parsed()) return Resume(files, ParseKind(resume_kind), resume_output, output, err);
    if (export_command->parsed()) {
      const ExportFormat format = ParseExportFormat(export_format);
      const ExportTarget target{export_output, &out, export_force};
      if (UpperCase(export_what) == "REFERENCE") {
        if (export_args.size() != 1) throw UsageError("export REFERENCE takes a bank");
        return ExportReference(files, ParseKind(export_args[0]), format, target);
      }
      std::vector<int64_t> numbers;
      for (const std::string& arg : export_args) numbers.push_back(NumberOf(arg));
      const BankKind kind = ParseKind(export_what);
      return Export(files, kind, RangeOf(numbers, kind), format, target);
    }
    if (list->parsed()) {
      const BankKind bank = ParseKind(list_bank);
      return List(files, bank, RangeOf(list_range, bank), list_components, output);
    }
    if (show->parsed()) {
      auto number = [&](size_t i) {
        if (i >= show_args.size()) throw UsageError("show " + what + ": a number is missing");
        return NumberOf(show_args[i]);
      };
      const size_t expected = UpperCase(what) == "REFERENCE" ? 2 : 1;
      if (show_args.size() != expected) {
        throw UsageError("show " + what + " takes " +
                         (expected == 2 ? "a bank and a number" : "one number"));
      }
      if (expected == 2) {
        return ShowReference(files, ParseKind(show_args[0]), number(1), output);
      }
      return Show(files, ParseKind(what), number(0), output);
    }
    std::vector<BankKind> kinds;
    for (const std::string& kind : check_kinds) kinds.push_back(ParseKind(kind));
    return Check(files, kinds, output);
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
}  // namespace morvex::inspect
