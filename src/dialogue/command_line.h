// The program's command line. The dialogue takes no arguments; `--help`
// (`-h`) and `--version` answer and end the program, anything else is a
// usage error.
#ifndef MORVEX_DIALOGUE_COMMAND_LINE_H_
#define MORVEX_DIALOGUE_COMMAND_LINE_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morvex {

// Answers the arguments after the program's name. Returns no status when
// there are none, so that the dialogue runs as always; else the exit status
// after the help text or version line on `out` (0), or a one-line usage
// report on `err` (2).
std::optional<int> AnswerCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err);

}  // namespace morvex

#endif  // MORVEX_DIALOGUE_COMMAND_LINE_H_
