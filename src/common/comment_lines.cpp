/*
 * Skips leading comment lines by reading on until a line fails the marker test.
 */
#include "common/comment_lines.h"

#include "common/failure.h"

namespace morvex {

bool IsCommentLine(std::string_view line) {
  // The length test runs first, so shorter lines are never indexed out of range.
  return line.size() >= 4 && line[2] == '_' && line[3] == '#';
}

void SkipCommentLines(TextInput& input) {
  std::string_view line;
  do {
    if (!input.ReadLine(&line)) {
      const TextPosition at = input.next_position();
      FailInput(at, 0, 0, "THE EXPORT ENDS BEFORE ITS FIRST LINE THAT IS NOT A COMMENT");
    }
  } while (IsCommentLine(line));
  input.StepBack();
}

}  // namespace morvex
