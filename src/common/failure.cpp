/*
 * Builds the one-line texts for conditions that stop the work and throws them. Input faults leave
 * as InputError, which carries no status, while file read and write faults leave as ProgramEnd
 * with one, so a handler for either type does not catch the other.
 */
#include "common/failure.h"

namespace morvex {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string InputErrorReport(const TextPosition& at, int first_column, int last_column,
                             std::string_view what) {
  std::string report = " INPUT ERROR: ";
  report += at.role;
  report += ' ';
  report += at.path;
  if (at.line > 0) {
    report += " LINE " + std::to_string(at.line);
  }
  if (first_column > 0) {
    // Columns 6 and 15 give " COLUMNS 6-15"; 6 and 6, or 6 and 0, give " COLUMN 6".
    if (last_column > first_column) {
      report += " COLUMNS " + std::to_string(first_column) + "-" + std::to_string(last_column);
    } else {
      report += " COLUMN " + std::to_string(first_column);
    }
  }
  report += ": ";
  report += what;
  return report;
}

void FailInput(const TextPosition& at, int first_column, int last_column, std::string_view what) {
  throw InputError(InputErrorReport(at, first_column, last_column, what));
}

void FailWrite(std::string_view role, std::string_view path, std::string_view reason) {
  std::string report = " CANNOT WRITE ";
  report += role;
  report += ' ';
  report += path;
  report += ": ";
  // Only the reason is upper-cased; the path keeps its letters, since case can distinguish files.
  report += UpperCase(reason);
  throw ProgramEnd(ExitStatus::kWriteFailed, report);
}

void FailRead(ExitStatus status, std::string_view role, std::string_view path,
              std::string_view reason) {
  std::string report = " CANNOT READ ";
  report += role;
  report += ' ';
  report += path;
  report += ": ";
  report += UpperCase(reason);
  throw ProgramEnd(status, report);
}

}  // namespace morvex
