// Stands in for the thermodynamic consistency tests of a binary VLE series
// until they are built: one result that says so.
#include "inspect/assessment.h"

namespace morvex::inspect {

std::vector<TestResult> AssessVleSeries(const VleSeries&) {
  TestResult result;
  result.test = "thermodynamic consistency tests";
  result.verdict = Verdict::kNotApplicable;
  result.reason = "not built yet";
  return {result};
}

}  // namespace morvex::inspect
