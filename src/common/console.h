// The operator's console: the dialogue's and the builders' lines go to
// standard output, answers come from standard input one line at a time, and
// the reports whose wording is the program's own go to standard error.
#ifndef MORVEX_COMMON_CONSOLE_H_
#define MORVEX_COMMON_CONSOLE_H_

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace morvex {

class Console {
 public:
  // The streams must outlive the console.
  Console(std::istream& in, std::ostream& out, std::ostream& error)
      : in_(in), out_(out), error_(error) {}

  // Writes `text` and a line end.
  void Line(std::string_view text);
  // Writes `text` without a line end, for a question answered on its line.
  void Prompt(std::string_view text);

  // Flushes standard output, then reads one answer line without its line end
  // (a carriage return before the line feed is dropped too). When the input
  // has ended the program ends with status 2 and a report that names the
  // question awaited (`question`, in the console's upper-case words).
  std::string ReadAnswer(std::string_view question);

  // Flushes standard output, then writes `report` and a line end to standard
  // error, so that the report follows the console lines before it.
  void Report(std::string_view report);

  void Flush() { out_.flush(); }

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream& error_;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_CONSOLE_H_
