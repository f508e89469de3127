// Reals written into the fields of an export so that the builders read them
// back to the very value stored: the fewest digits that read back, through
// the builders' own field reader, to the same single (the packed points and
// the other 4-byte reals) or double (the 8-byte reals).
#ifndef MORVEX_INSPECT_EXACT_FIELDS_H_
#define MORVEX_INSPECT_EXACT_FIELDS_H_

#include <optional>
#include <string>

#include "common/columns.h"

namespace morvex::inspect {

// The text, without the blanks that right-justify it, of a real field of
// `format` that reads back as `value`: as the same single when `single` (the
// build rounds what it reads to a single), as the same double otherwise.
// With a decimal point where it fits (a field without one has implied
// decimals), the 0 before the point, and digits without a point scaled by
// the implied decimals only where nothing else fits. None when no text that
// fits the field reads back so.
std::optional<std::string> ExactRealText(double value, bool single, const FieldFormat& format);

}  // namespace morvex::inspect

#endif  // MORVEX_INSPECT_EXACT_FIELDS_H_
