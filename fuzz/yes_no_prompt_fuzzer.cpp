// The yes/no prompt on arbitrary console input, asked the way the dialogue
// asks it: again and again as long as the answer is not recognised.
//
// The outcome must be the one the answer rules give, told here line by line:
// the first four characters of a line, upper-cased, decide; a line starting
// with ";" or "*" is a comment; a blank answer is the default; Y or 1
// anywhere in the four means yes before N or 0 means no; the sixth
// unrecognised answer in a row ends the program with the dead-loop line; and
// input that ends first ends the program with an input error.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/failure.h"
#include "config/host_support.h"
#include "dialogue/yes_no_prompt.h"
#include "fuzz_support.h"

namespace morvex::fuzz {
namespace {

enum class PromptOutcome { kYes, kNo, kDeadLoop, kInputEnded };

struct Expected {
  PromptOutcome outcome = PromptOutcome::kInputEnded;
  int calls = 0;  // calls of AskYesNo the dialogue makes
};

Expected Decide(std::string_view input, bool default_yes) {
  Expected expected;
  bool called = false;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!called) {
      ++expected.calls;
      called = true;
    }
    std::string text(line.substr(0, 4));
    text.resize(4, ' ');
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (text[0] == ';' || text[0] == '*') continue;
    called = false;
    if (text == "    ") text = default_yes ? "YES " : "NO  ";
    for (char key : std::string_view("Y1N0")) {
      if (text.find(key) != std::string::npos) {
        expected.outcome = key == 'Y' || key == '1' ? PromptOutcome::kYes : PromptOutcome::kNo;
        return expected;
      }
    }
    if (expected.calls == 6) {
      expected.outcome = PromptOutcome::kDeadLoop;
      return expected;
    }
  }
  if (!called) ++expected.calls;  // the call that finds the input ended
  return expected;
}

}  // namespace
}  // namespace morvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morvex;
  using namespace morvex::fuzz;
  if (size < 1) return 0;
  const bool default_yes = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const Expected expected = Decide(input, default_yes);

  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream error;
  Console console(in, out, error);
  LocalHostSupport host;
  int64_t retry_counter = 0;
  YesNoAnswer answer = YesNoAnswer::kAskAgain;
  int calls = 0;
  PromptOutcome outcome;
  try {
    do {
      ++calls;
      answer = AskYesNo(console, default_yes, &retry_counter, host);
    } while (answer == YesNoAnswer::kAskAgain && calls < 100);
    if (answer == YesNoAnswer::kAskAgain) Finding("the prompt asks again after 100 answers");
    outcome = answer == YesNoAnswer::kYes ? PromptOutcome::kYes : PromptOutcome::kNo;
    if (retry_counter != 0) Finding("a recognised answer leaves the retry counter above 0");
  } catch (const ProgramEnd& end) {
    if (end.status() == ExitStatus::kOk &&
        out.str() == " **** TEMINAL ERROR  ****  DEAD-LOOP FOR INPUT\n") {
      outcome = PromptOutcome::kDeadLoop;
    } else if (end.status() == ExitStatus::kInputError && !end.report().empty()) {
      outcome = PromptOutcome::kInputEnded;
    } else {
      Finding("the prompt ended the program another way: " + std::string(end.report()));
    }
  }
  if (outcome != expected.outcome || calls != expected.calls) {
    Finding("outcome " + std::to_string(static_cast<int>(outcome)) + " after " +
            std::to_string(calls) + " calls; the rules give " +
            std::to_string(static_cast<int>(expected.outcome)) + " after " +
            std::to_string(expected.calls));
  }
  return 0;
}
