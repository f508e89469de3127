/*
 * Gives each verdict its lower-case report words; whatever the switch does not return becomes "not
 * applicable".
 */
#include "inspect/assessment.h"

namespace morvex::inspect {

std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass:
      return "pass";
    case Verdict::kFail:
      return "fail";
    case Verdict::kNotApplicable:
      break;
  }
  return "not applicable";
}

}  // namespace morvex::inspect
