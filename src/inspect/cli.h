// The command line of morvex-inspect, with --help.
#ifndef MORVEX_INSPECT_CLI_H_
#define MORVEX_INSPECT_CLI_H_

#include <ostream>

namespace morvex::inspect {

// Runs the command `argv` names and returns the exit status: 0 all well, 1
// when check found a violation, check-export an error or diff a difference,
// 2 for bad arguments or unreadable files. Every failure ends it with one
// report on `err` (any other exception too, naming the command), never by
// an exception.
int RunInspect(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_CLI_H_
