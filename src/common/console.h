// The operator's console: the dialogue's and the builders' lines go to
// standard output, answers come from standard input one line at a time.
#ifndef MORVEX_COMMON_CONSOLE_H_
#define MORVEX_COMMON_CONSOLE_H_

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace morvex {

class Console {
 public:
  // Both streams must outlive the console.
  Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // Writes `text` and a line end.
  void Line(std::string_view text);
  // Writes `text` without a line end, for a question answered on its line.
  void Prompt(std::string_view text);

  // Flushes standard output, then reads one answer line without its line end
  // (a carriage return before the line feed is dropped too). When the input
  // has ended the program ends with status 2 and a report that names the
  // question awaited (`question`, in the console's upper-case words).
  std::string ReadAnswer(std::string_view question);

  void Flush() { out_.flush(); }

 private:
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace morvex

#endif  // MORVEX_COMMON_CONSOLE_H_
