// The command line of morvex-inspect, with --help.
#ifndef MORVEX_INSPECT_CLI_H_
#define MORVEX_INSPECT_CLI_H_

#include <ostream>

#include "common/file.h"

namespace morvex::inspect {

// Runs the command `argv` names and returns the exit status: 0 all well, 1
// when check found a violation, check-export an error or diff a difference,
// 2 for bad arguments or unreadable files. Every failure ends it with one
// report on `err` (any other exception too, naming the command), never by
// an exception.
int RunInspect(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same on `file_system`: every file the command reads or writes (the
// name file, the bank's files, an export, an output) is taken from it.
int RunInspect(int argc, char** argv, std::ostream& out, std::ostream& err,
               FileSystem& file_system);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_CLI_H_
