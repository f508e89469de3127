/*
 * Settles whether the arguments alone decide the run, before any dialogue starts. An empty list
 * gives no status and writes nothing; a lone known option writes its text to `out` with status 0;
 * other lists reach one report on `err` with status 2. No state is kept between calls, and both
 * streams belong to the caller.
 */
#include "dialogue/command_line.h"

#include "common/build_info.h"
#include "common/failure.h"

namespace morvex {
namespace {

// The text carries its own last line end, so it is written without adding one. The doubled
// backslashes in the printf example print as a single one, leaving the shell's printf to make the
// line breaks. The exit statuses are repeated here by hand and must follow any change to
// ExitStatus.
constexpr const char* kHelp =
    "usage: morvex [--help | --version]\n"
    "\n"
    "morvex builds the files of a physical-property data bank from fixed-column\n"
    "text exports: the pure component directory (STOFF.DAT, STOFF.AS1 to\n"
    "STOFF.AS3), the literature journal file (JOURNAL.DAT) and the VLE, LLE, HE,\n"
    "ACT, GLE and CPE data banks. Started without arguments, it reads the 47\n"
    "paths of the name file MORVEX.NAM in the working directory, then asks on\n"
    "standard output which kinds to build and whether to create or update them;\n"
    "the answers come from standard input, one line each, typed or piped:\n"
    "\n"
    "    printf 'ALL\\n1\\nN\\n' | morvex\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and end\n"
    "      --version  show the version and the commit built from, and end\n"
    "\n"
    "Exit status:\n"
    "  0  every ordinary end (the dead-loop guard of the last question included)\n"
    "  1  an internal fault; please report it\n"
    "  2  bad or missing input: the name file, the console input, an export, a\n"
    "     data set beyond its bank's limits, a file a build needs; or a bad argument\n"
    "  3  a bank's files are inconsistent\n"
    "  4  a create refused because the bank already holds data sets\n"
    "  5  an output file cannot be written or opened for writing\n"
    "\n"
    "The README tells the dialogue, the name file, each export's layout and\n"
    "what each kind writes. It is README.md in the source tree, installed in\n"
    "share/doc/morvex/ under the install prefix (/usr/share/doc/morvex/ by the\n"
    "Debian package) and beside morvex.exe in the Windows zip; see also\n"
    "morvex(1) and morvex-inspect(1).\n";

}  // namespace

std::optional<int> AnswerCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err) {
  if (arguments.empty()) return std::nullopt;
  // An option counts only when it is the sole argument: `--help --version` skips this block and is
  // reported as a usage error.
  if (arguments.size() == 1) {
    if (arguments[0] == "--help" || arguments[0] == "-h") {
      out << kHelp;
      return static_cast<int>(ExitStatus::kOk);
    }
    if (arguments[0] == "--version") {
      out << VersionLine("morvex") << '\n';
      return static_cast<int>(ExitStatus::kOk);
    }
  }
  // The argument named is the first one unknown, or the second of two known
  // ones: each option stands alone.
  auto known = [](const std::string& argument) {
    // Whole strings are compared, so `-H` and `--help=1` are unknown. An option added above must
    // be added here too, or `--new x` would name `--new` instead of `x`.
    return argument == "--help" || argument == "-h" || argument == "--version";
  };
  const std::string* bad = &arguments[1];
  for (const std::string& argument : arguments) {
    if (!known(argument)) {
      bad = &argument;
      break;
    }
  }
  // The quotes keep an empty argument visible, as ''.
  err << "morvex: unexpected argument '" << *bad
      << "'; usage: morvex [--help | --version], or no argument to run the dialogue\n";
  return static_cast<int>(ExitStatus::kInputError);
}

}  // namespace morvex
