// Reads and decides one answer to a yes/no question. The caller writes the
// question; this only reads. After six unrecognised answers in a row it ends
// the program, so that an input that never gives a usable answer cannot keep
// the program waiting for ever.
#ifndef MORVEX_DIALOGUE_YES_NO_PROMPT_H_
#define MORVEX_DIALOGUE_YES_NO_PROMPT_H_

#include <cstdint>

#include "common/console.h"
#include "config/host_support.h"

namespace morvex {

enum class YesNoAnswer {
  kYes,
  kNo,
  kAskAgain,  // not recognised: the caller shows its prompt and calls again
};

// *retry_counter belongs to the caller, who sets it to 0 before the first
// call for a question; each call adds 1 to it and a recognised answer sets
// it back to 0. A line starting with ";" or "*" is a comment and the next
// line is read; a blank answer takes `default_yes`.
YesNoAnswer AskYesNo(Console& console, bool default_yes, int64_t* retry_counter, HostSupport& host);

}  // namespace morvex

#endif  // MORVEX_DIALOGUE_YES_NO_PROMPT_H_
