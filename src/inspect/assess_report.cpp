/*
 * Turns assessed data sets into report text, JSON and running counts. One verdict per data set is
 * derived from its test results, and the tally, the summary line and the failure check all rely on
 * that same derivation. Tallies can be filled separately with Add, merged with Join and then
 * printed as a table. The text and JSON builders return their result, while the table is written
 * straight to a stream.
 */
#include "inspect/assess_report.h"

#include <algorithm>
#include <cstdio>

namespace morvex::inspect {
namespace {

void Count(AssessTally::Counts& counts, Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass:
      ++counts.pass;
      break;
    case Verdict::kFail:
      ++counts.fail;
      break;
    case Verdict::kNotApplicable:
      ++counts.not_applicable;
      break;
  }
}

// Finds the entry by linear search and appends a zeroed one for a new name, which keeps the tests
// in the order first met. The reference points into the vector, so a later call that appends may
// invalidate it; use it before looking up another name.
AssessTally::Counts& TestCounts(AssessTally& tally, const std::string& test) {
  for (auto& [name, counts] : tally.tests) {
    if (name == test) return counts;
  }
  tally.tests.emplace_back(test, AssessTally::Counts{});
  return tally.tests.back().second;
}

// One failure decides the result at once, whatever the other tests say. Otherwise a single pass is
// enough: pass plus not applicable gives pass. An assessment with no tests at all comes out as not
// applicable.
Verdict Overall(const DataSetAssessment& assessment) {
  bool passed = false;
  for (const TestResult& test : assessment.tests) {
    if (test.verdict == Verdict::kFail) return Verdict::kFail;
    passed = passed || test.verdict == Verdict::kPass;
  }
  return passed ? Verdict::kPass : Verdict::kNotApplicable;
}

}  // namespace

// The data set is counted once by its overall verdict, then each test result under its own name.
// Results of pass, pass and fail add one to data_sets.fail, but two passes and one fail among the
// tests.
void AssessTally::Add(const DataSetAssessment& assessment) {
  Count(data_sets, Overall(assessment));
  for (const TestResult& test : assessment.tests) Count(TestCounts(*this, test.test), test.verdict);
}

// Names not yet known here are appended in the other tally's order, so the order of joins sets the
// order of the table rows.
void AssessTally::Join(const AssessTally& other) {
  data_sets.pass += other.data_sets.pass;
  data_sets.fail += other.data_sets.fail;
  data_sets.not_applicable += other.data_sets.not_applicable;
  for (const auto& [name, counts] : other.tests) {
    Counts& mine = TestCounts(*this, name);
    mine.pass += counts.pass;
    mine.fail += counts.fail;
    mine.not_applicable += counts.not_applicable;
  }
}

std::string AssessmentName(const DataSetAssessment& assessment) {
  std::string name = KindName(assessment.kind) + " " + std::to_string(assessment.data_set);
  if (!assessment.title.empty()) name += " " + assessment.title;
  return name;
}

bool AnyFailed(const DataSetAssessment& assessment) {
  return Overall(assessment) == Verdict::kFail;
}

std::string AssessmentBlock(const DataSetAssessment& assessment) {
  std::string text = AssessmentName(assessment) + "\n";
  for (const TestResult& test : assessment.tests) {
    text += "  " + std::string(VerdictText(test.verdict)) + ": " + test.test + "\n";
    // Empty values leave out their whole line. The labels below are all padded to 11 characters so
    // that the values line up.
    auto line = [&](const char* label, const std::string& value) {
      if (!value.empty()) text += "      " + std::string(label) + value + "\n";
    };
    line("statistic  ", test.statistic_text);
    line("criterion  ", test.criterion);
    line("source     ", test.source);
    line("reason     ", test.reason);
  }
  return text + "\n";
}

std::string AssessmentSummaryLine(const DataSetAssessment& assessment) {
  AssessTally tally;
  tally.Add(assessment);
  int64_t pass = 0, fail = 0, not_applicable = 0;
  // Summing over the names gives back the number of test results with each verdict, since the
  // tally holds this one assessment only.
  for (const auto& [name, counts] : tally.tests) {
    pass += counts.pass;
    fail += counts.fail;
    not_applicable += counts.not_applicable;
  }
  return AssessmentName(assessment) + ": " + std::string(VerdictText(Overall(assessment))) + " (" +
         std::to_string(pass) + " pass, " + std::to_string(fail) + " fail, " +
         std::to_string(not_applicable) + " not applicable)\n";
}

Json AssessmentJson(const DataSetAssessment& assessment) {
  Json tests = Json::array();
  for (const TestResult& test : assessment.tests) {
    // Empty texts stay in the object as empty strings, unlike in the text block; only a missing
    // number becomes null.
    tests.push_back({{"test", test.test},
                     {"verdict", VerdictText(test.verdict)},
                     {"statistic", test.statistic_text},
                     {"statisticValue", test.statistic ? Real64(*test.statistic) : Json(nullptr)},
                     {"criterion", test.criterion},
                     {"source", test.source},
                     {"reason", test.reason}});
  }
  return {{"kind", KindName(assessment.kind)},
          {"dataSet", assessment.data_set},
          {"title", assessment.title},
          {"tests", std::move(tests)}};
}

void WriteTally(std::ostream& out, const std::string& kind, const AssessTally& tally) {
  const int64_t total =
      tally.data_sets.pass + tally.data_sets.fail + tally.data_sets.not_applicable;
  // The component directory is assessed component by component, ACT set
  // by set.
  const bool components = kind == "COMPONENT";
  const bool sets = kind == "ACT";
  out << kind << ": "
      << Plural(total,
                components ? "component"
                : sets     ? "set"
                           : "data set",
                components ? "components"
                : sets     ? "sets"
                           : "data sets")
      << ", " << tally.data_sets.pass << " passed, " << tally.data_sets.fail << " failed, "
      << tally.data_sets.not_applicable << " not assessed\n";
  // Starts at the length of the heading "TEST" and grows to the widest name, so the unsigned
  // subtraction in row cannot wrap below zero.
  size_t width = 4;
  for (const auto& [name, counts] : tally.tests) width = std::max(width, DisplayWidth(name));
  auto row = [&](const std::string& name, const std::string& pass, const std::string& fail,
                 const std::string& not_applicable) {
    out << "  " << name << std::string(width - DisplayWidth(name), ' ');
    for (const std::string* cell : {&pass, &fail, &not_applicable}) {
      // Right-aligns each cell, to 14 characters in the last column (the length of "NOT
      // APPLICABLE") and 8 in the others: "12" under PASS gets 6 spaces after the separator. The
      // column is told by the cell's address, as two cells may hold equal text. The min keeps the
      // unsigned padding at zero for longer cells, which then widen their row.
      out << "  "
          << std::string(cell == &not_applicable ? 14 - std::min<size_t>(cell->size(), 14)
                                                 : 8 - std::min<size_t>(cell->size(), 8),
                         ' ')
          << *cell;
    }
    out << '\n';
  };
  row("TEST", "PASS", "FAIL", "NOT APPLICABLE");
  for (const auto& [name, counts] : tally.tests) {
    row(name, std::to_string(counts.pass), std::to_string(counts.fail),
        std::to_string(counts.not_applicable));
  }
}

}  // namespace morvex::inspect
