// How the assessment writes its numbers: a statistic or a value to a few
// significant figures, as a keeper reads it beside its criterion.
#ifndef MORVEX_INSPECT_ASSESS_TEXT_H_
#define MORVEX_INSPECT_ASSESS_TEXT_H_

#include <cstdio>
#include <string>

namespace morvex::inspect {

// `value` to `significant` figures ("0.0190", "353.2", "1.5e+07").
inline std::string Figures(double value, int significant = 5) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", significant, value);
  return text;
}

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_ASSESS_TEXT_H_
