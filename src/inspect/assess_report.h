// The report of `morvex-inspect assess`: for people, one block per data set
// (each test with its verdict, statistic, criterion, source and reason),
// then one summary line per data set and a table per kind of how many data
// sets passed, failed or were not assessed, by test; for programs, one JSON
// object per data set, as an array or one a line.
#ifndef MORVEX_INSPECT_ASSESS_REPORT_H_
#define MORVEX_INSPECT_ASSESS_REPORT_H_

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "inspect/assessment.h"
#include "inspect/report.h"

namespace morvex::inspect {

enum class AssessForm { kText, kJson, kJsonLines };

// How many data sets of a kind, and how many of them each test passed,
// failed or could not assess; joined from the pieces of a run.
struct AssessTally {
  struct Counts {
    int64_t pass = 0;
    int64_t fail = 0;
    int64_t not_applicable = 0;
  };
  // The data sets: passed (no test failed, one passed), failed (one test
  // failed), not assessed (no test applied).
  Counts data_sets;
  std::vector<std::pair<std::string, Counts>> tests;  // in the order first met

  void Add(const DataSetAssessment& assessment);
  void Join(const AssessTally& other);
};

// "VLE 3 BENZENE + TOLUENE at P = 101.325 kPa" (without a title: "VLE 3").
std::string AssessmentName(const DataSetAssessment& assessment);
// Whether any test failed.
bool AnyFailed(const DataSetAssessment& assessment);

// The text of one block, a blank line after it.
std::string AssessmentBlock(const DataSetAssessment& assessment);
// "VLE 3 BENZENE + TOLUENE at P = 101.325 kPa: fail (7 pass, 1 fail, 2 not applicable)".
std::string AssessmentSummaryLine(const DataSetAssessment& assessment);
// {"kind", "dataSet", "title", "tests": [{"test", "verdict", "statistic"
// (as shown), "statisticValue" (the number, or null), "criterion",
// "source", "reason"}]}.
Json AssessmentJson(const DataSetAssessment& assessment);
// The table of one kind.
void WriteTally(std::ostream& out, const std::string& kind, const AssessTally& tally);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_ASSESS_REPORT_H_
