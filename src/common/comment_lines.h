// The comment lines at the top of every text export: a line whose character
// 3 is "_" and character 4 is "#" is a comment.
#ifndef MORVEX_COMMON_COMMENT_LINES_H_
#define MORVEX_COMMON_COMMENT_LINES_H_

#include <string_view>

#include "common/text_file.h"

namespace morvex {

bool IsCommentLine(std::string_view line);

// Reads over the comment lines from the current position on and steps back,
// so that the next read delivers the first line that is no comment. An
// export that ends before such a line (no line at all, or only comment
// lines) ends the program with an input error report.
void SkipCommentLines(TextInput& input);

}  // namespace morvex

#endif  // MORVEX_COMMON_COMMENT_LINES_H_
