/*
 * Passes text between the program and its three streams, flushing standard output before an answer
 * is read or a report written, so a prompt still in the buffer appears first.
 */
#include "common/console.h"

#include "common/failure.h"

namespace morvex {

void Console::Line(std::string_view text) { out_ << text << '\n'; }

void Console::Report(std::string_view report) {
  out_.flush();
  error_ << report << '\n';
  error_.flush();
}

void Console::Prompt(std::string_view text) { out_ << text; }

std::string Console::ReadAnswer(std::string_view question) {
  out_.flush();
  std::string answer;
  if (!std::getline(in_, answer)) {
    // A last answer typed without a line end still counts.
    if (answer.empty()) {
      std::string report = " INPUT ERROR: STANDARD INPUT ENDED WHILE THE ANSWER TO ";
      report += question;
      report += " WAS AWAITED";
      throw ProgramEnd(ExitStatus::kInputError, report);
    }
  }
  // getline removes only the line feed, so "Y\r\n" arrives as "Y\r".
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

}  // namespace morvex
