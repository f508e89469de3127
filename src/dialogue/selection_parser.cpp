/*
 * Reads an answer in two steps. The line is first cut or padded to a fixed width and its
 * separators squeezed, so that a slash in `compact` always announces another token. A walk over
 * the characters then gathers numbers until the end or until a character decides the result;
 * numbers gathered before that stay in the list.
 */
#include "dialogue/selection_parser.h"

#include <limits>
#include <string>

namespace morvex {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '/'; }

}  // namespace

Selection ParseSelectionLine(std::string_view answer, HostSupport& host) {
  Selection result;
  std::string line(answer.substr(0, kAnswerLength));
  line.resize(kAnswerLength, ' ');

  size_t last = kAnswerLength;
  while (last > 0 && IsSeparator(line[last - 1])) --last;
  // Past this point the line holds a token, which stops the next loop and leaves `compact` not
  // empty.
  if (last == 0) return result;
  size_t first = 0;
  while (IsSeparator(line[first])) ++first;

  // Tokens as typed, every run of separators between them one "/".
  std::string compact;
  for (size_t i = first; i < last; ++i) {
    if (!IsSeparator(line[i])) {
      compact += line[i];
    } else if (compact.back() != '/') {
      compact += '/';
    }
  }

  constexpr int64_t kSaturated = std::numeric_limits<int64_t>::max();
  // Counts the token being read, not those finished.
  result.count = 1;
  for (size_t i = 0; i < compact.size(); ++i) {
    char c = compact[i];
    if (c == '/') {
      if (result.count == static_cast<int64_t>(kSelectionSlots)) {
        result.code = kSelectionRetry;  // a 21st token has no slot
        return result;
      }
      ++result.count;
      continue;
    }
    host.DMS_STRUPR(&c, 1);
    if (c >= '0' && c <= '9') {
      int64_t& entry = result.list[static_cast<size_t>(result.count - 1)];
      int digit = c - '0';
      // Tested before multiplying, so the product cannot overflow; a saturated entry stays
      // saturated on further digits.
      entry = entry > (kSaturated - digit) / 10 ? kSaturated : entry * 10 + digit;
    } else if (c == 'A') {
      bool all = false;
      // `A LL` has become `A/LL`, so its second character fails the test. Letters after ALL are
      // not looked at, which lets `ALLES` pass.
      if (i + 2 < compact.size()) {
        char second = compact[i + 1];
        char third = compact[i + 2];
        host.DMS_STRUPR(&second, 1);
        host.DMS_STRUPR(&third, 1);
        all = second == 'L' && third == 'L';
      }
      result.code = all ? kSelectionAll : kSelectionRetry;
      return result;
    } else if (c == 'X') {
      result.code = kSelectionExit;
      return result;
    } else {
      return result;  // any other character ends the walk, signs included
    }
  }
  return result;
}

}  // namespace morvex
