// What the assessment's tests share: their numbers written to a few
// significant figures, as a keeper reads them beside the criterion, and
// their results made up.
#ifndef MORVEX_INSPECT_ASSESS_TEXT_H_
#define MORVEX_INSPECT_ASSESS_TEXT_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "inspect/assessment.h"

namespace morvex::inspect {

// `value` to `significant` figures ("0.0190", "353.2", "1.5e+07").
inline std::string Figures(double value, int significant = 5) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", significant, value);
  return text;
}

// A test's result before its verdict: its name, criterion and source.
inline TestResult Result(std::string test, std::string_view criterion, std::string_view source) {
  TestResult result;
  result.test = std::move(test);
  result.criterion = std::string(criterion);
  result.source = std::string(source);
  return result;
}

// The same, not applicable for `reason`.
inline TestResult NotApplicable(TestResult result, std::string reason) {
  result.verdict = Verdict::kNotApplicable;
  result.reason = std::move(reason);
  return result;
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_ASSESS_TEXT_H_
