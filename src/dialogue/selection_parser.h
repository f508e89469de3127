// Turns one typed answer into numbers: numbers separated by blanks, commas or
// slashes, the word ALL, and the letter X. The callers (the two menu
// questions) decide what the results mean.
#ifndef MORVEX_DIALOGUE_SELECTION_PARSER_H_
#define MORVEX_DIALOGUE_SELECTION_PARSER_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "config/host_support.h"

namespace morvex {

inline constexpr size_t kAnswerLength = 80;  // characters of an answer line
inline constexpr size_t kSelectionSlots = 20;

enum SelectionCode : int64_t {
  kSelectionNumbers = 0,  // the line was read as numbers (count may be 0)
  kSelectionAll = 1,      // the walk reached the word ALL
  kSelectionExit = 2,     // the walk reached the letter X
  kSelectionRetry = -1,   // an A not starting ALL, or more than 20 tokens
};

struct Selection {
  int64_t count = 0;  // tokens taken from the line
  std::array<int64_t, kSelectionSlots> list{};
  int64_t code = kSelectionNumbers;
};

// `answer` is the line as typed; only its first 80 characters count. A token
// of more digits than fit saturates, so it never reads as a small number.
Selection ParseSelectionLine(std::string_view answer, HostSupport& host);

}  // namespace morvex

#endif  // MORVEX_DIALOGUE_SELECTION_PARSER_H_
