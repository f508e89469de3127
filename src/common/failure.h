// How the program ends when it cannot go on: every stop carries the exit
// status the operator sees and, for the reports whose wording is ours, the
// text that goes to standard error once standard output has been flushed.
#ifndef MORVEX_COMMON_FAILURE_H_
#define MORVEX_COMMON_FAILURE_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace morvex {

enum class ExitStatus : int {
  kOk = 0,             // every ordinary end
  kInputError = 2,     // bad or missing input, a file a builder needs is not open
  kInconsistent = 3,   // a bank's files contradict each other
  kCreateRefused = 4,  // create chosen for a bank that already holds data sets
  kWriteFailed = 5,    // an output file cannot be written
};

// Thrown to end the program at once. The main program catches it, flushes
// standard output, writes report() (if any) to standard error and exits.
class ProgramEnd : public std::runtime_error {
 public:
  ProgramEnd(ExitStatus status, std::string report)
      : std::runtime_error(std::move(report)), status_(status) {}
  ExitStatus status() const { return status_; }
  std::string_view report() const { return what(); }

 private:
  ExitStatus status_;
};

// An input that is not as it must be: a field that cannot be read, an export
// that ends early, a file a build needs that is not open. Thrown where it is
// found, with the whole report; a build may take it up (the mixture banks
// commit what they stored, or stop a build and go on), and the top of the
// run turns it into the end of the program, status 2.
class InputError : public std::runtime_error {
 public:
  explicit InputError(std::string report) : std::runtime_error(std::move(report)) {}
  std::string_view report() const { return what(); }
};

// A place in a text input, for input error reports: which file (its role in
// the data bank, say "VLE MixtureInputFile", and its path) and which line.
struct TextPosition {
  std::string_view role;
  std::string_view path;
  int64_t line = 0;  // 1-based; 0 when the report concerns the whole file
};

// " INPUT ERROR: VLE MixtureInputFile vle.txt LINE 17 COLUMNS 6-15: <what>".
// first_column and last_column are 1-based; 0 leaves the columns out.
std::string InputErrorReport(const TextPosition& at, int first_column, int last_column,
                             std::string_view what);

// Throws InputError with that report.
[[noreturn]] void FailInput(const TextPosition& at, int first_column, int last_column,
                            std::string_view what);

// An input that is not as it must be, as a value: where (the file's role,
// its path, the line and the columns) and what was expected. The readers of
// the exports hand it back to whoever decides what it does: end the build
// and report it, or end the run. The role and the path are views of the
// input's own strings, which outlive its reading.
struct InputFault {
  TextPosition at;
  int first_column = 0;  // 1-based; 0 leaves the columns out
  int last_column = 0;
  std::string what;

  // The input error report: InputErrorReport of the fault.
  std::string Report() const { return InputErrorReport(at, first_column, last_column, what); }
  // Ends the reading at once: throws InputError with the report.
  [[noreturn]] void Throw() const { FailInput(at, first_column, last_column, what); }
};

// What a reading of one value gave: the value, or the fault that stopped it.
// A value costs no more than the value itself and a null pointer, so that
// the readers of every field of an export can hand one back.
template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : value_(value) {}  // NOLINT(google-explicit-constructor): a value is an outcome
  Outcome(InputFault fault)            // NOLINT(google-explicit-constructor): so is a fault
      : fault_(std::make_unique<InputFault>(std::move(fault))) {}

  bool ok() const { return fault_ == nullptr; }
  explicit operator bool() const { return ok(); }
  // REQUIRES: ok().
  const T& operator*() const { return value_; }
  // REQUIRES: !ok().
  const InputFault& fault() const { return *fault_; }
  InputFault TakeFault() { return std::move(*fault_); }
  // The value, where a fault ends the reading at once (InputError).
  T OrThrow() const {
    if (fault_ != nullptr) fault_->Throw();
    return value_;
  }

 private:
  T value_{};
  std::unique_ptr<InputFault> fault_;
};

// Ends the program because a file of the given role cannot be written (or
// read back): " CANNOT WRITE <role> <path>: <reason>".
[[noreturn]] void FailWrite(std::string_view role, std::string_view path, std::string_view reason);
// Ends the program because a file cannot be read: " CANNOT READ <role>
// <path>: <reason>", with the status the caller gives (an export that cannot
// be read is bad input, a bank file that cannot be read a failing disk).
[[noreturn]] void FailRead(ExitStatus status, std::string_view role, std::string_view path,
                           std::string_view reason);

// Upper-cases a-z, leaving every other byte as it is.
std::string UpperCase(std::string_view text);

}  // namespace morvex

#endif  // MORVEX_COMMON_FAILURE_H_
