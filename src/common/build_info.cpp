/*
 * Builds the line piece by piece, testing for an empty commit so that no bare "(commit )" appears.
 */
#include "common/build_info.h"

namespace morvex {

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += ProjectVersion();
  if (!BuildCommit().empty()) {
    line += " (commit ";
    line += BuildCommit();
    line += ')';
  }
  return line;
}

}  // namespace morvex
