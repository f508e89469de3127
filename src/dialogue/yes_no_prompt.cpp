/*
 * Reads one answer, skipping comment lines, and reduces it to four upper-case characters searched
 * for a deciding one. The caller's counter links the calls: it rises before reading and drops to 0
 * on a decision.
 */
#include "dialogue/yes_no_prompt.h"

#include <string>

#include "common/failure.h"

namespace morvex {
namespace {

constexpr size_t kAnswerTextLength = 4;
// Order settles mixed answers: `NAY` is yes because Y is sought before N, and `10` because 1 comes
// before 0.
constexpr std::string_view kAnswerTable = "Y1N0";  // examined in this order
constexpr int64_t kRetryLimit = 5;

}  // namespace

YesNoAnswer AskYesNo(Console& console, bool default_yes, int64_t* retry_counter,
                     HostSupport& host) {
  ++*retry_counter;

  std::string text;
  do {
    text = console.ReadAnswer("\"DO YOU WANT TO CREATE OR UPDATE ANOTHER FILE ?\"");
    text.resize(kAnswerTextLength, ' ');
    host.DMS_STRUPR(text.data(), static_cast<int64_t>(text.size()));
  } while (text[0] == ';' || text[0] == '*');

  if (text.find_first_not_of(' ') == std::string::npos) text = default_yes ? "YES " : "NO  ";

  for (char key : kAnswerTable) {
    if (text.find(key) != std::string::npos) {
      *retry_counter = 0;
      return key == 'Y' || key == '1' ? YesNoAnswer::kYes : YesNoAnswer::kNo;
    }
  }

  if (*retry_counter > kRetryLimit) {
    console.Line(" **** TEMINAL ERROR  ****  DEAD-LOOP FOR INPUT");
    // The empty report keeps the top level from printing anything more.
    throw ProgramEnd(ExitStatus::kOk, "");
  }
  return YesNoAnswer::kAskAgain;
}

}  // namespace morvex
